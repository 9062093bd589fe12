import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import vue from '@vitejs/plugin-vue';
import { defineConfig, type Plugin } from 'vite';

interface BuildSettings {
  rawHost: string;
  avatarHost: string;
}

const settings = JSON.parse(
  readFileSync(fileURLToPath(new URL('../build-settings.json', import.meta.url)), 'utf8'),
) as BuildSettings;

// The page repeats the served policy and adds script-src; the native side builds
// the served header from the same settings file.
export const pagePolicy = [
  "default-src 'self'",
  "script-src 'self'",
  "style-src 'self' 'unsafe-inline'",
  `img-src 'self' data: quillora: ${settings.rawHost} ${settings.avatarHost}`,
  `connect-src 'self' ${settings.rawHost}`,
  "form-action 'none'",
  "base-uri 'none'",
  "object-src 'none'",
].join('; ');

function policyMeta(): Plugin {
  return {
    name: 'quillora-policy',
    transformIndexHtml: (html) => html.replace('%QUILLORA_CSP%', pagePolicy),
  };
}

export default defineConfig({
  base: './',
  plugins: [vue(), policyMeta()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts', 'tests/**/*.test.ts'],
    setupFiles: ['tests/noNetwork.ts'],
  },
});
