// The layer check itself, over small trees that share the repository's table.
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';

const repository = resolve(__dirname, '../..');
let trees: string[] = [];

function tree(files: Record<string, string>): string {
  const root = mkdtempSync(join(tmpdir(), 'layers-'));
  trees.push(root);
  mkdirSync(join(root, 'scripts'));
  copyFileSync(join(repository, 'scripts/layers.txt'), join(root, 'scripts/layers.txt'));
  mkdirSync(join(root, 'src'));
  mkdirSync(join(root, 'ui/src'), { recursive: true });
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  return root;
}

function check(root: string) {
  const run = spawnSync(process.execPath, [join(repository, 'scripts/check-layers'), root], {
    encoding: 'utf8',
  });
  return { status: run.status, output: run.stdout + run.stderr };
}

afterEach(() => {
  for (const root of trees) rmSync(root, { recursive: true, force: true });
  trees = [];
});

describe('layer check', () => {
  it('passes includes that point down the table', () => {
    const root = tree({
      'src/config/file.cpp': '#include "base/log.hpp"\n#include "config/model.hpp"\n',
      'src/shell/gtk/app.cpp': '#include <gtk/gtk.h>\n#include "shell/shell.hpp"\n',
      'ui/src/settings/page.ts': "import { command } from '../shell/commands';\n",
    });
    expect(check(root)).toMatchObject({ status: 0 });
  });

  it.each([
    [
      'src/config/file.cpp',
      '#include "app/setup.hpp"\n',
      'config may not use "app/setup.hpp" (app)',
    ],
    ['src/base/lock.cpp', '#include "config/state.hpp"\n', 'base may not use "config/state.hpp"'],
    ['src/commands/args.cpp', '#include <X11/Xlib.h>\n', 'commands may not use <X11/Xlib.h>'],
    [
      'src/shell/pages.cpp',
      '#include "shell/gtk/app.hpp"\n',
      'shell may not use "shell/gtk/app.hpp"',
    ],
    [
      'ui/src/shell/theme.ts',
      "import View from '../settings/SettingsView.vue';\n",
      "shell may not use '../settings/SettingsView.vue' (settings)",
    ],
    [
      'ui/src/overlay/engine/ink.ts',
      "import { Pen } from 'lucide-vue-next';\n",
      "overlay/engine may not use 'lucide-vue-next'",
    ],
  ])('names the upward include in %s', (path, text, message) => {
    const result = check(tree({ [path]: text }));
    expect(result.status).toBe(1);
    expect(result.output).toContain(`${path}:1: ${message}`);
  });
});
