// Mounts the root component for a window's URL fragment, as the bootstrap does.

import { vi } from 'vitest';
import { createApp, type ComponentInternalInstance } from 'vue';
import App from '../src/App.vue';

export async function settle(): Promise<void> {
  await vi.dynamicImportSettled();
  await vi.advanceTimersByTimeAsync(0);
  await vi.dynamicImportSettled();
}

export async function mountApp(hash: string) {
  history.replaceState(null, '', '/' + hash);
  const host = document.createElement('div');
  document.body.append(host);
  const app = createApp(App);
  app.mount(host);
  await settle();
  return {
    host,
    unmount() {
      app.unmount();
      host.remove();
    },
  };
}

/** The component instance that rendered an element (Vue's development build records it). */
export function componentOf(element: Element | null): ComponentInternalInstance {
  const instance = (element as { __vueParentComponent?: ComponentInternalInstance } | null)
    ?.__vueParentComponent;
  if (!instance) throw new Error('element was not rendered by a component');
  return instance;
}
