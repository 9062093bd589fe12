import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

// One self-contained script that the integration test runs inside a real page.
export default defineConfig({
  build: {
    emptyOutDir: false,
    target: 'es2022',
    lib: {
      entry: fileURLToPath(new URL('./scene.ts', import.meta.url)),
      formats: ['iife'],
      name: 'quilloraScene',
      fileName: () => 'scene.js',
    },
  },
  publicDir: false,
  define: { 'process.env.NODE_ENV': '"production"' },
});
