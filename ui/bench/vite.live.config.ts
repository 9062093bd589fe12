import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

// One self-contained script that bench/engine_live runs inside a real page.
export default defineConfig({
  publicDir: false,
  build: {
    emptyOutDir: false,
    target: 'es2022',
    lib: {
      entry: fileURLToPath(new URL('./live.ts', import.meta.url)),
      formats: ['iife'],
      name: 'quilloraLiveBench',
      fileName: () => 'live.js',
    },
  },
  define: { 'process.env.NODE_ENV': '"production"' },
});
