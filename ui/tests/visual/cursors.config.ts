import { fileURLToPath } from 'node:url';
import vue from '@vitejs/plugin-vue';
import { defineConfig } from 'vite';

// The cursor art as one script and one style sheet that the integration test loads.
export default defineConfig({
  plugins: [vue()],
  build: {
    emptyOutDir: false,
    target: 'es2022',
    lib: {
      entry: fileURLToPath(new URL('./cursors.ts', import.meta.url)),
      formats: ['iife'],
      name: 'quilloraCursors',
      fileName: () => 'cursors.js',
      cssFileName: 'cursors',
    },
  },
  publicDir: false,
  define: { 'process.env.NODE_ENV': '"production"' },
});
