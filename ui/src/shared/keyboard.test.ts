import { describe, expect, it } from 'vitest';
import {
  createSessionKeyHandler,
  createToolbarKeyHandler,
  KeyboardState,
  type KeyEventLike,
  type SessionKeyActions,
  type SessionKeyState,
} from './keyboard';
import type { ToolId } from './toolModel';

type Mods = 'ctrl' | 'meta' | 'shift' | 'alt' | 'repeat';

function key(combo: string, ...mods: Mods[]): KeyEventLike & { prevented: boolean } {
  const [k, code] = combo.split('@') as [string, string | undefined];
  const e = {
    key: k,
    code,
    ctrlKey: mods.includes('ctrl') || k === 'Control',
    metaKey: mods.includes('meta') || k === 'Meta',
    shiftKey: mods.includes('shift'),
    altKey: mods.includes('alt'),
    repeat: mods.includes('repeat'),
    prevented: false,
    preventDefault() {
      e.prevented = true;
    },
  };
  return e;
}

interface Before {
  active?: boolean;
  penetrationMode?: boolean;
  preservedMode?: boolean;
  showToolbarPopup?: boolean;
  toolbarPinned?: boolean;
  textBoxOpen?: boolean;
  tool?: ToolId;
  whiteboardMode?: boolean;
  isDrawing?: boolean;
  pointerHeld?: boolean;
  selection?: boolean;
  armed?: boolean;
  nudgeMoves?: boolean;
}

function harness(before: Before = {}) {
  const calls: string[] = [];
  const state: SessionKeyState = {
    active: before.active ?? true,
    penetrationMode: before.penetrationMode ?? false,
    preservedMode: before.preservedMode ?? false,
    showToolbarPopup: before.showToolbarPopup ?? false,
    toolbarPinned: before.toolbarPinned ?? false,
    textBoxOpen: before.textBoxOpen ?? false,
    currentTool: before.tool ?? 'pen',
    whiteboardMode: before.whiteboardMode ?? false,
    isDrawing: before.isDrawing ?? false,
    pointerHeld: before.pointerHeld ?? false,
    lastPointer: { x: 40, y: 50 },
    mousePos: { x: 0, y: 0 },
  };
  const log =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push(args.length ? `${name}(${args.join(',')})` : name);
    };
  const actions = new Proxy({} as SessionKeyActions, {
    get: (_t, name: string) => {
      if (name === 'record')
        return (message: string, detail?: unknown) =>
          calls.push(`"${message}"${detail ? ' ' + JSON.stringify(detail) : ''}`);
      if (name === 'hasSelection') return () => before.selection === true;
      if (name === 'nudgeSelected')
        return (dx: number, dy: number) => {
          calls.push(`nudgeSelected(${dx},${dy})`);
          return before.nudgeMoves !== false;
        };
      if (name === 'cycleSelectionMode')
        return () => {
          calls.push('cycleSelectionMode');
          return true;
        };
      return log(name);
    },
  });
  const keys = new KeyboardState();
  keys.modifierArmed = before.armed ?? false;
  let clock = 1000;
  const handler = createSessionKeyHandler(state, actions, keys, () => clock);
  return {
    calls,
    state,
    keys,
    press<E extends KeyEventLike>(e: E): E {
      handler(e);
      return e;
    },
    later(ms: number) {
      clock += ms;
    },
  };
}

// [key, modifiers, state before, calls in order, tool after (when it changes), prevented]
type Row = [string, Mods[], Before, string[], ToolId | null, boolean];

// prettier-ignore
const KEY_MAP: Row[] = [
  // Outside drawing only Escape acts.
  ['Escape', [], { active: false, penetrationMode: true }, ['"penetration exited" {"shortcut":"escape"}', 'exitPenetrationMode'], null, true],
  ['Escape', [], { active: false, preservedMode: true }, ['"preserved layer dismissed" {"shortcut":"escape"}', 'exitDrawing'], null, true],
  ['Escape', ['repeat'], { active: false, penetrationMode: true }, [], null, false],
  ['q', [], { active: false, penetrationMode: true }, [], null, false],
  ['Escape', [], { active: false }, [], null, false],
  // A text box keeps every key but Escape.
  ['Escape', [], { textBoxOpen: true, selection: true }, ['"text box cancelled"', 'commitCurrentTextBox(true)'], null, true],
  ['q', [], { textBoxOpen: true }, [], null, false],
  ['Delete', [], { textBoxOpen: true, selection: true }, [], null, false],
  // Space and the toolbar popup.
  [' ', [], {}, ['"toolbar popup toggled"', 'toggleToolbarPopupVisible'], null, true],
  [' ', [], { toolbarPinned: true }, [], null, false],
  // Colours.
  ['q', [], {}, ['"color cycled" {"direction":-1}', 'cycleColor(-1)'], null, true],
  ['E', ['shift'], {}, ['"color cycled" {"direction":1}', 'cycleColor(1)'], null, true],
  // Shape styles.
  ['d', [], {}, ['cycleShapeDash(1)'], null, true],
  ['D', ['shift'], {}, ['cycleShapeDash(-1)'], null, true],
  ['d', ['repeat'], {}, ['cycleShapeDash(1)'], null, true],
  ['d', ['ctrl'], {}, [], null, false],
  ['f', [], {}, ['cycleShapeFill(1)'], null, true],
  ['F', ['shift'], {}, ['cycleShapeFill(-1)'], null, true],
  ['f', ['repeat'], {}, [], null, true],
  ['f', ['alt'], {}, [], null, false],
  ['b', [], {}, ['toggleShapeBorder'], null, true],
  ['b', ['repeat'], {}, [], null, true],
  ['m', [], {}, ['toggleShapeMosaic'], null, true],
  ['m', ['meta'], {}, [], null, false],
  // Select tool and its modes.
  ['v', [], { tool: 'pen' }, ['"tool selected" {"tool":"select"}', 'showSelectionTip'], 'select', true],
  ['v', [], { tool: 'select' }, ['cycleSelectionMode'], null, true],
  ['V', ['shift'], { tool: 'pen' }, ['"tool selected" {"tool":"select"}', 'showSelectionTip'], 'select', true],
  ['v', ['repeat'], { tool: 'pen' }, [], null, true],
  ['v', [], { tool: 'pen', isDrawing: true }, [], null, true],
  // Text and stamps.
  ['t', [], {}, ['"tool selected" {"tool":"text"}', 'showToolTip(text)'], 'text', true],
  ['t', ['ctrl'], {}, ['"tool selected" {"tool":"text"}', 'showToolTip(text)'], 'text', true],
  ['t', [], { isDrawing: true }, [], null, true],
  ['n', [], { tool: 'pen' }, ['"tool selected" {"tool":"stamp"}', 'showStampTip'], 'stamp', true],
  ['n', [], { tool: 'stamp' }, ['"stamp kind cycled"', 'cycleStampKind'], null, true],
  ['N', ['shift'], { tool: 'pen' }, ['resetStampCounter'], 'stamp', true],
  ['n', ['ctrl'], { tool: 'pen' }, [], null, false],
  // Digits name tools; the current tool's digit cycles its style.
  ['1', [], { tool: 'select' }, ['"tool selected" {"tool":"pen","key":"1"}', 'showPenTip'], 'pen', true],
  ['1', [], { tool: 'pen' }, ['cyclePenCursorStyle'], null, true],
  ['2', [], { tool: 'pen' }, ['"tool selected" {"tool":"highlighter","key":"2"}', 'showToolTip(highlighter)'], 'highlighter', true],
  ['2', [], { tool: 'highlighter' }, ['"tool selected" {"tool":"highlighter","key":"2"}', 'showToolTip(highlighter)'], 'highlighter', true],
  ['3', [], { tool: 'pen' }, ['"tool selected" {"tool":"arrow","key":"3"}', 'showCrosshairTip'], 'arrow', true],
  ['3', [], { tool: 'arrow' }, ['cycleCrosshairCursorStyle'], null, true],
  ['4', [], { tool: 'pen' }, ['"tool selected" {"tool":"rect","key":"4"}', 'showCrosshairTip'], 'rect', true],
  ['$@Digit4', ['shift'], { tool: 'pen' }, ['"tool selected" {"tool":"rect","key":"4"}', 'showCrosshairTip'], 'rect', true],
  ['5', [], { tool: 'ellipse' }, ['cycleCrosshairCursorStyle'], null, true],
  ['6', [], { tool: 'pen' }, ['"tool selected" {"tool":"line","key":"6"}', 'showCrosshairTip'], 'line', true],
  ['7', [], { tool: 'pen' }, ['"tool selected" {"tool":"eraser","key":"7"}', 'showEraserTip'], 'eraser', true],
  ['7', [], { tool: 'eraser' }, ['cycleEraserMode'], null, true],
  ['8', [], { tool: 'laser' }, ['cycleCrosshairCursorStyle'], null, true],
  ['8', [], { tool: 'pen', isDrawing: true }, [], null, true],
  ['9', [], { tool: 'pen' }, [], null, false],
  // Whiteboard and click-through.
  ['w', [], {}, ['"whiteboard enter requested"', 'enterWhiteboardMode'], null, true],
  ['w', ['ctrl'], { whiteboardMode: true }, ['"whiteboard exit requested"', 'exitWhiteboardMode'], null, true],
  ['x', [], {}, ['"toggle penetration requested"', 'togglePenetrationMode'], null, true],
  ['`@Backquote', [], {}, ['"toggle penetration requested"', 'togglePenetrationMode'], null, true],
  ['Dead@Backquote', [], {}, [], null, false],
  ['x', [], { whiteboardMode: true }, [], null, true],
  ['x', ['ctrl'], {}, [], null, false],
  // Ctrl shortcuts need a fresh Ctrl while no button is down.
  ['c', ['ctrl'], { armed: true }, ['copySelection'], null, true],
  ['c', ['ctrl', 'alt'], { armed: true }, ['copySelection'], null, true],
  ['c', ['ctrl'], { armed: false }, [], null, false],
  ['c', ['ctrl', 'shift'], { armed: true }, [], null, false],
  ['c', ['ctrl'], { armed: true, pointerHeld: true }, [], null, false],
  ['c', ['ctrl'], { armed: true, isDrawing: true }, [], null, false],
  ['v', ['ctrl'], { armed: true }, ['"paste requested"', 'paste'], null, true],
  ['v', ['ctrl', 'alt'], { armed: true }, [], null, false],
  ['a', ['meta'], { armed: true }, ['"selection all requested" {"shortcut":"mod+a"}', 'selectAll'], null, true],
  // Editing keys, dead while the popup is open unpinned.
  ['ArrowLeft', [], { selection: true }, ['nudgeSelected(-1,0)', '"selection nudged" {"dx":-1,"dy":0}'], null, true],
  ['ArrowDown', ['shift'], { selection: true }, ['nudgeSelected(0,10)', '"selection nudged" {"dx":0,"dy":10}'], null, true],
  ['ArrowUp', [], { selection: true, nudgeMoves: false }, ['nudgeSelected(0,-1)'], null, true],
  ['ArrowRight', [], {}, [], null, false],
  ['ArrowRight', [], { selection: true, isDrawing: true }, [], null, false],
  ['ArrowRight', ['alt'], { selection: true }, [], null, false],
  ['Delete', [], { selection: true }, ['"selection deleted" {"key":"Delete"}', 'removeSelected'], null, true],
  ['Backspace', [], {}, [], null, true],
  ['z', ['ctrl'], {}, ['"undo" {"shortcut":"mod+z"}', 'undo'], null, true],
  ['Z', ['ctrl', 'shift'], {}, ['"redo" {"shortcut":"mod+shift+z"}', 'redo'], null, true],
  ['y', ['ctrl'], {}, ['"redo" {"shortcut":"mod+y"}', 'redo'], null, true],
  ['z', [], {}, [], null, false],
  ['Escape', [], { selection: true, whiteboardMode: true }, ['"selection cleared" {"shortcut":"escape"}', 'clearSelection'], null, true],
  ['Escape', [], { whiteboardMode: true }, ['"whiteboard exit requested" {"shortcut":"escape"}', 'exitWhiteboardMode'], null, true],
  ['Escape', [], {}, ['"exit drawing requested" {"shortcut":"escape"}', 'exitDrawing'], null, true],
  ['Escape', ['repeat'], {}, [], null, false],
  ['Escape', [], { showToolbarPopup: true }, [], null, false],
  ['z', ['ctrl'], { showToolbarPopup: true }, [], null, false],
  ['Delete', [], { showToolbarPopup: true, selection: true }, [], null, false],
  ['ArrowLeft', [], { showToolbarPopup: true, selection: true }, [], null, false],
  ['Escape', [], { showToolbarPopup: true, toolbarPinned: true }, ['"exit drawing requested" {"shortcut":"escape"}', 'exitDrawing'], null, true],
  ['3', [], { showToolbarPopup: true }, ['"tool selected" {"tool":"arrow","key":"3"}', 'showCrosshairTip'], 'arrow', true],
  ['Alt', ['alt'], {}, [], null, true],
];

describe('the overlay key map', () => {
  it.each(KEY_MAP)('%s %j with %j', (combo, mods, before, calls, toolAfter, prevented) => {
    const h = harness(before);
    const toolBefore = h.state.currentTool;
    const e = h.press(key(combo, ...mods));
    expect(h.calls).toEqual(calls);
    expect(h.state.currentTool).toBe(toolAfter ?? toolBefore);
    expect(e.prevented).toBe(prevented);
  });

  it('Space puts the popup at the last pointer position', () => {
    const h = harness();
    h.press(key(' '));
    expect(h.state.mousePos).toEqual({ x: 40, y: 50 });
  });

  it('arms Ctrl only when pressed afresh with no button down', () => {
    const h = harness({ pointerHeld: true });
    h.press(key('Control'));
    expect(h.keys.modifierArmed).toBe(false);
    const free = harness();
    free.press(key('Control'));
    expect(free.keys.modifierArmed).toBe(true);
    free.keys.notePointerDown();
    free.press(key('c', 'ctrl'));
    expect(free.calls).toEqual([]);
    free.press(key('Control'));
    free.press(key('c', 'ctrl'));
    expect(free.calls).toEqual(['copySelection']);
    free.keys.noteKeyUp('Control');
    expect(free.keys.modifierArmed).toBe(false);
  });

  it('V twice within 400 ms toggles select-all and leaves the selection mode as it was', () => {
    const h = harness({ tool: 'select' });
    h.press(key('v'));
    h.later(399);
    h.press(key('v'));
    expect(h.calls).toEqual(['cycleSelectionMode', 'cycleSelectionMode', 'toggleSelectAll']);
  });

  it.each([
    ['a key between', (h: ReturnType<typeof harness>) => h.press(key('q'))],
    ['a pointer press', (h: ReturnType<typeof harness>) => h.keys.notePointerDown()],
    ['a pause', (h: ReturnType<typeof harness>) => h.later(401)],
  ])('V, %s, V are two single taps', (_name, between) => {
    const h = harness({ tool: 'pen' });
    h.press(key('v'));
    between(h);
    h.calls.length = 0;
    h.press(key('v'));
    expect(h.calls).toEqual(['cycleSelectionMode']);
  });
});

describe('the toolbar page keys', () => {
  function toolbar(pinned: boolean) {
    const sent: string[] = [];
    const handler = createToolbarKeyHandler({
      toolbarPinned: pinned,
      sendAction: (a) => sent.push(a.type),
      closePopup: () => sent.push('closePopup'),
    });
    return { sent, handler };
  }

  it.each([
    ['c', ['ctrl'], false, ['copyShortcut']],
    ['c', ['ctrl', 'shift'], false, []],
    ['v', ['ctrl'], false, ['paste']],
    ['v', ['ctrl', 'alt'], false, []],
    ['a', ['meta'], false, ['selectAll']],
    [' ', [], false, ['closePopup']],
    [' ', [], true, []],
    ['q', [], false, []],
  ] as [string, Mods[], boolean, string[]][])('%s %j pinned %s', (k, mods, pinned, want) => {
    const t = toolbar(pinned);
    const e = key(k, ...mods);
    t.handler(e);
    expect(t.sent).toEqual(want);
    expect(e.prevented).toBe(true);
  });

  it('leaves keys typed into a form field alone', () => {
    const t = toolbar(false);
    const e = { ...key('c', 'ctrl'), target: { tagName: 'INPUT' } as unknown as EventTarget };
    t.handler(e);
    expect(t.sent).toEqual([]);
  });
});
