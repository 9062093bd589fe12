// The Help tab's reference cards, and how a key text becomes key caps.

/** The online help, on the product site (an address open_url allows). */
export const ONLINE_HELP_URL = 'https://quillora.app/help.html';

export interface HelpRowSpec {
  label: string;
  /** Key text ("Ctrl+scroll", "X / `"); absent for a described row. */
  keys?: string;
  desc?: string;
  /** The tooltip's message key; null for none. */
  tip: string | null;
}

export interface HelpCard {
  title: string;
  rows: HelpRowSpec[];
}

const tipOf = (label: string) => `help.tips.${label.slice(label.lastIndexOf('.') + 1)}`;
const row = (label: string, keys: string): HelpRowSpec => ({ label, keys, tip: tipOf(label) });
const bare = (label: string, keys: string): HelpRowSpec => ({ label, keys, tip: null });
const described = (label: string, desc: string, tip = true): HelpRowSpec => ({
  label,
  desc,
  tip: tip ? tipOf(label) : null,
});
const tool = (keys: string, name: string): HelpRowSpec => ({
  label: `tools.${name}`,
  keys,
  tip: `toolDesc.${name}`,
});

// "scroll", "drag" and "right-click" stand for texts of the current language.
export const HELP_CARDS: readonly HelpCard[] = [
  {
    title: 'help.globalShortcuts',
    rows: [
      row('help.toggleAnnotation', 'Ctrl+Shift+D'),
      row('help.clearAll', 'Ctrl+Shift+C'),
      row('help.togglePenetration', 'Ctrl+Shift+X'),
      row('help.screenshot', 'Alt+S'),
      row('help.pin', 'Alt+D'),
      row('help.zoom', 'Alt+Shift+Z'),
    ],
  },
  {
    title: 'help.pinWindow',
    rows: [
      row('help.pinZoom', 'scroll'),
      row('help.pinOpacity', 'Ctrl+scroll'),
      row('help.pinLock', 'L'),
      row('help.pinGlow', 'G'),
      row('help.pinReset', 'Ctrl+0'),
    ],
  },
  {
    title: 'help.inSessionShortcuts',
    rows: [
      row('help.togglePenetrationLocal', 'X / `'),
      row('help.settingsPanel', 'Space'),
      row('help.copy', 'Ctrl+C'),
      row('help.paste', 'Ctrl+V'),
      row('help.selectAll', 'Ctrl+A'),
      bare('help.undo', 'Ctrl+Z'),
      bare('help.redo', 'Ctrl+Shift+Z'),
      row('help.strokeWidth', 'Ctrl+scroll'),
      row('help.deleteSelection', 'Delete / Backspace'),
      row('help.nudge', '↑↓←→'),
      row('help.nudgeLarge', 'Shift+↑↓←→'),
      row('help.exitDrawing', 'Esc'),
    ],
  },
  {
    title: 'help.toolSwitch',
    rows: [
      tool('V', 'select'),
      tool('1', 'pen'),
      tool('2', 'highlighter'),
      tool('3', 'arrow'),
      tool('4', 'rect'),
      tool('5', 'ellipse'),
      tool('6', 'line'),
      tool('7', 'eraser'),
      tool('8', 'laser'),
      tool('T', 'text'),
      tool('N', 'stamp'),
    ],
  },
  {
    title: 'help.colorSection',
    rows: [
      row('help.prevColor', 'Q'),
      row('help.nextColor', 'E'),
      row('help.toggleDash', 'D'),
      row('help.reverseDash', 'Shift+D'),
      row('help.toggleFill', 'F'),
      row('help.reverseFill', 'Shift+F'),
      row('help.toggleBorder', 'B'),
      row('help.rightClickErase', 'right-click'),
    ],
  },
  {
    title: 'help.zoomMode',
    rows: [
      row('help.zoomInOut', 'scroll / ↑↓'),
      described('help.zoomPan', 'help.zoomPanHint', false),
      described('help.zoomDraw', 'help.zoomDrawHint'),
      row('help.zoomResume', 'Esc / scroll'),
      row('help.zoomExit', 'Esc'),
    ],
  },
  {
    title: 'help.whiteboardMode',
    rows: [row('help.toggleWhiteboard', 'W'), row('help.exitWhiteboard', 'Esc')],
  },
  {
    title: 'help.modifierDraw',
    rows: [
      bare('help.straightLine', 'Alt+drag'),
      bare('help.rectDraw', 'Ctrl+drag'),
      row('help.square', 'Ctrl+Alt+drag'),
      bare('help.ellipseDraw', 'Shift+drag'),
      row('help.circle', 'Shift+Alt+drag'),
      bare('help.arrowDraw', 'Ctrl+Shift+drag'),
      described('help.penToLine', 'help.holdStill'),
    ],
  },
  {
    title: 'help.dragAndText',
    rows: [
      described('help.dragElement', 'help.dragHint'),
      described('help.selectBatch', 'help.selectHint'),
      described('help.editText', 'help.editTextHint'),
      described('help.confirmText', 'help.confirmTextHint'),
    ],
  },
];

const MAC_KEYS: Readonly<Record<string, string>> = { Ctrl: '⌘', Alt: '⌥', Shift: '⇧' };
const WORDS: Readonly<Record<string, string>> = {
  scroll: 'help.scrollWheel',
  drag: 'help.dragAction',
  'right-click': 'help.mouseRightClick',
};

/** One key part as shown: the macOS signs, and the words of the current language. */
export function keyPartText(part: string, t: (key: string) => string, mac: boolean): string {
  if (mac && MAC_KEYS[part]) return MAC_KEYS[part];
  const word = WORDS[part];
  return word ? t(word) : part;
}

/**
 * Alternatives split at "/" (unless `alternatives` is off, for a binding whose key may be
 * the slash), keys at "+"; a run of arrows is one cap per arrow.
 */
export function keyCapGroups(keys: string, alternatives = true): string[][] {
  return (alternatives ? keys.split('/') : [keys]).map((alternative) =>
    alternative
      .split('+')
      .map((part) => part.trim())
      .filter((part) => part !== '')
      .flatMap((part) => (/^[↑↓←→]+$/.test(part) ? [...part] : [part])),
  );
}

/** Where the tooltip of a help label goes, in window pixels (fixed positioning). */
export function tooltipPlacement(
  label: { left: number; bottom: number },
  windowWidth: number,
): { top: number; left: number; maxWidth: number } {
  const maxWidth = Math.min(320, windowWidth - 24);
  return {
    top: label.bottom + 6,
    left: Math.max(12, Math.min(label.left, windowWidth - maxWidth - 12)),
    maxWidth,
  };
}
