import { describe, expect, it } from 'vitest';
import { HELP_CARDS, keyCapGroups, keyPartText, tooltipPlacement } from './helpTables';

describe('help tables', () => {
  it('hold nine cards', () => {
    expect(HELP_CARDS).toHaveLength(9);
    expect(HELP_CARDS[0]!.rows.map((r) => r.keys)).toEqual([
      'Ctrl+Shift+D',
      'Ctrl+Shift+C',
      'Ctrl+Shift+X',
      'Alt+S',
      'Alt+D',
      'Alt+Shift+Z',
    ]);
  });

  it.each([
    ['Ctrl+Shift+Z', [['Ctrl', 'Shift', 'Z']]],
    ['Delete / Backspace', [['Delete'], ['Backspace']]],
    ['Shift+↑↓←→', [['Shift', '↑', '↓', '←', '→']]],
    ['X / `', [['X'], ['`']]],
    ['Ctrl+ +A', [['Ctrl', 'A']]],
  ])('%s becomes the caps %j', (keys, groups) => {
    expect(keyCapGroups(keys)).toEqual(groups);
  });

  it('keeps a slash key of a binding as one cap', () => {
    expect(keyCapGroups('Ctrl+/', false)).toEqual([['Ctrl', '/']]);
  });

  it.each([
    ['Ctrl', true, '⌘'],
    ['Shift', true, '⇧'],
    ['Ctrl', false, 'Ctrl'],
    ['scroll', false, '<help.scrollWheel>'],
  ])('%s on mac %s reads %s', (part, mac, text) => {
    expect(keyPartText(part, (k) => `<${k}>`, mac)).toBe(text);
  });

  it.each([
    [{ left: 200, bottom: 100 }, 660, { top: 106, left: 200, maxWidth: 320 }],
    [{ left: 500, bottom: 40 }, 660, { top: 46, left: 328, maxWidth: 320 }],
    [{ left: 2, bottom: 40 }, 300, { top: 46, left: 12, maxWidth: 276 }],
  ])('a label at %j in a window %s wide puts its tooltip at %j', (label, width, place) => {
    expect(tooltipPlacement(label, width)).toEqual(place);
  });
});
