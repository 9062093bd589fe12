import { createApp } from 'vue';
import App from './App.vue';
import { disableContextMenu } from './shell/contextMenu';
import { installErrorForwarding } from './shell/errorForwarding';
import { seedToolbarPositions } from './toolbar/toolbarSeed';
import './styles/global.css';

installErrorForwarding();
disableContextMenu();
// The toolbar reads its storage when it mounts, so seed first; mount whatever happens.
void seedToolbarPositions().finally(() => {
  createApp(App).mount('#app');
});
