import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createApp, h } from 'vue';
import CaptureOverlay from '../../src/capture/CaptureOverlay.vue';
import { core, deferred } from '../fakeBridge';
import { settle } from '../mountApp';

vi.mock('../../src/shell/bridge', async () => {
  const actual =
    await vi.importActual<typeof import('../../src/shell/bridge')>('../../src/shell/bridge');
  return { ...(await import('../fakeBridge')), imageUrl: actual.imageUrl };
});

// happy-dom's window is 1024 x 768.
const FRONT = { x: 100, y: 100, width: 300, height: 200 };
const BACK = { x: 50, y: 50, width: 600, height: 500 };
const DEFAULT = { x: 0, y: 0, width: 1024, height: 740 };

let host: HTMLElement | undefined;
let unmount: (() => void) | undefined;

async function mount(options: { expectFreeze?: boolean } = {}): Promise<void> {
  host = document.createElement('div');
  document.body.append(host);
  const app = createApp({
    render: () => h(CaptureOverlay, { generation: 4, expectFreeze: options.expectFreeze ?? false }),
  });
  app.mount(host);
  unmount = () => {
    app.unmount();
    host?.remove();
  };
  await settle();
  // The viewport settles over a few frames before the user may act.
  await vi.advanceTimersByTimeAsync(400);
}

function root(): HTMLElement {
  return host!.querySelector<HTMLElement>('.capture-root')!;
}

function pointer(type: string, x: number, y: number, button = 0): void {
  root().dispatchEvent(
    new PointerEvent(type, { clientX: x, clientY: y, button, bubbles: true, cancelable: true }),
  );
}

async function click(x: number, y: number): Promise<void> {
  pointer('pointerdown', x, y);
  pointer('pointerup', x, y);
  await settle();
}

async function drag(from: [number, number], to: [number, number]): Promise<void> {
  pointer('pointerdown', ...from);
  pointer('pointermove', ...to);
  pointer('pointerup', ...to);
  await settle();
}

/** The drawn selection frame as a rectangle, or null. */
function selection() {
  const frame = host!.querySelector<HTMLElement>('.capture-selection');
  if (!frame) return null;
  const n = (value: string) => Number.parseFloat(value);
  return {
    x: n(frame.style.left),
    y: n(frame.style.top),
    width: n(frame.style.width),
    height: n(frame.style.height),
  };
}

function handles(): number {
  return host!.querySelectorAll('.capture-handle').length;
}

function text(selector: string): string | null {
  return host!.querySelector(selector)?.textContent?.trim() ?? null;
}

function setViewport(width: number, height: number): void {
  (window as unknown as { happyDOM: { setViewport(size: object): void } }).happyDOM.setViewport({
    width,
    height,
  });
  window.dispatchEvent(new Event('resize'));
}

function key(init: KeyboardEventInit): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { cancelable: true, ...init });
  window.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  vi.useFakeTimers();
  core.reset();
  core.handle('get_capture_generation', () => 4);
  core.handle('get_capture_default_rect', () => DEFAULT);
  core.handle('get_capture_window_rects', () => [FRONT, BACK, { x: 0, y: 0, width: 1, height: 9 }]);
  core.handle('capture_hover_rect_at_cursor', () => FRONT);
  core.handle('show_capture_window', () => null);
  core.handle('get_capture_preview', () => null);
  core.handle('capture_copy', () => null);
  core.handle('capture_pin', () => null);
  core.handle('capture_cancel', () => null);
  core.handle('hide_capture_window', () => null);
  core.handle('get_config', () => ({ shortcuts: { pinFromClipboard: ' Ctrl+Shift+P ' } }));
});

afterEach(() => {
  setViewport(1024, 768);
  unmount?.();
  unmount = undefined;
  vi.useRealTimers();
});

describe('region selection', () => {
  it('starts on the window under the pointer, which a click keeps as the selection', async () => {
    await mount();
    expect(selection()).toEqual(FRONT);
    expect(handles()).toBe(0);
    expect(text('.capture-size')).toBe('300 × 200');
    expect(host!.querySelector('.capture-hint')).toBeNull();
    await click(150, 150);
    expect(selection()).toEqual(FRONT);
    expect(handles()).toBe(8);
    expect(text('.capture-pin kbd')).toBe('Ctrl+Shift+P');
  });

  it('follows the front-most window under the pointer, else the default rectangle', async () => {
    await mount();
    pointer('pointermove', 60, 60);
    await vi.advanceTimersByTimeAsync(50);
    expect(selection()).toEqual(BACK);
    pointer('pointermove', 1000, 700);
    pointer('pointermove', 120, 120); // the newest point waiting wins
    await vi.advanceTimersByTimeAsync(50);
    expect(selection()).toEqual(FRONT);
    pointer('pointermove', 1000, 700);
    await vi.advanceTimersByTimeAsync(50);
    expect(selection()).toEqual(DEFAULT);
    expect(core.calls('capture_hover_rect')).toEqual([]); // the list is the page's own
  });

  it('draws, clears and refuses rectangles by how far the pointer went', async () => {
    await mount();
    await click(150, 150); // leaves auto-select on the window
    await drag([500, 400], [700, 500]);
    expect(selection()).toEqual({ x: 500, y: 400, width: 200, height: 100 });
    // Smaller than 2 x 2 on both axes: nothing changes.
    pointer('pointerdown', 900, 100);
    pointer('pointermove', 901, 101);
    expect(selection()).toEqual({ x: 500, y: 400, width: 200, height: 100 });
    // 1 px wide: it shows, without the action bar, and is gone on release.
    pointer('pointermove', 901, 140);
    await settle();
    expect(selection()).toEqual({ x: 900, y: 100, width: 1, height: 40 });
    expect(host!.querySelector('.capture-toolbar')).toBeNull();
    pointer('pointerup', 901, 140);
    await settle();
    expect(selection()).toBeNull();
    expect(host!.querySelector('.capture-hint')).not.toBeNull();
  });

  it('takes a release far from the press as a drag even with no move between', async () => {
    await mount();
    pointer('pointerdown', 150, 150); // over the front window, in auto-select
    pointer('pointerup', 450, 350);
    await settle();
    expect(selection()).toEqual({ x: 150, y: 150, width: 300, height: 200 });
    await drag([200, 200], [200, 200]);
    pointer('pointerdown', 200, 200);
    pointer('pointerup', 260, 230);
    await settle();
    expect(selection()).toEqual({ x: 210, y: 180, width: 300, height: 200 });
  });

  it('moves and resizes only once the pointer has gone more than 3 px', async () => {
    await mount();
    await click(150, 150);
    await drag([200, 200], [203, 197]);
    expect(selection()).toEqual(FRONT);
    await drag([200, 200], [204, 200]);
    expect(selection()).toEqual({ ...FRONT, x: 104 });
    // The right edge past the left one flips the rectangle.
    await drag([404, 200], [4, 200]);
    expect(selection()).toEqual({ x: 4, y: 100, width: 100, height: 200 });
  });

  it('pins on a double click inside the selection after two unmoved presses', async () => {
    await mount();
    await click(150, 150);
    root().dispatchEvent(new MouseEvent('dblclick', { clientX: 150, clientY: 150, bubbles: true }));
    await settle();
    expect(core.calls('capture_pin')).toEqual([]); // one press only
    await click(150, 150);
    root().dispatchEvent(new MouseEvent('dblclick', { clientX: 100, clientY: 100, bubbles: true }));
    await settle();
    expect(core.calls('capture_pin')).toEqual([]); // on a handle
    root().dispatchEvent(new MouseEvent('dblclick', { clientX: 150, clientY: 150, bubbles: true }));
    await settle();
    expect(core.calls('capture_pin')).toEqual([
      { generation: 4, selection: FRONT, viewportWidth: 1024, viewportHeight: 768 },
    ]);
    expect(text('.capture-status')).toBe('Processing…');
  });

  it('copies with Enter or Ctrl+C, and lets the keys pass without a selection', async () => {
    await mount();
    await click(150, 150);
    const enter = key({ key: 'Enter' });
    await settle();
    expect(enter.defaultPrevented).toBe(true);
    expect(core.calls('capture_copy')).toEqual([
      { generation: 4, selection: FRONT, viewportWidth: 1024, viewportHeight: 768 },
    ]);
    key({ key: 'C', ctrlKey: true });
    await settle();
    expect(core.calls('capture_copy')).toHaveLength(2);
    await click(900, 700); // outside: the selection goes
    expect(key({ key: 'Enter' }).defaultPrevented).toBe(false);
    expect(core.calls('capture_copy')).toHaveLength(2);
  });

  it('holds a copy until the frozen frame is known when drawings are baked', async () => {
    await mount({ expectFreeze: true });
    await click(150, 150);
    key({ key: 'Enter' });
    await settle();
    expect(core.calls('capture_copy')).toEqual([]);
    expect(text('.capture-status')).toBe('Processing…');
    pointer('pointerdown', 600, 600); // busy: input waits too
    await settle();
    expect(selection()).toEqual(FRONT);
    core.send('capture-buffer-ready', 4);
    await settle();
    expect(core.calls('capture_copy')).toHaveLength(1);
    expect(text('.capture-status')).toBeNull();
  });

  it('shows a failed action and stays usable', async () => {
    core.handle('capture_copy', () => {
      throw 'Screen capture timed out';
    });
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await mount();
    await click(150, 150);
    key({ key: 'Enter' });
    await settle();
    expect(text('.capture-error')).toBe('Screenshot action failed');
    expect(log).toHaveBeenCalledWith('Screenshot action failed:', 'Screen capture timed out');
    expect(host!.querySelector('.capture-toolbar')).not.toBeNull();
    await click(160, 160);
    expect(text('.capture-error')).toBeNull();
    log.mockRestore();
  });

  it('ends a pinned capture that never ended itself after 5 s', async () => {
    await mount();
    await click(150, 150);
    host!.querySelector<HTMLButtonElement>('.capture-pin')!.click();
    await settle();
    expect(core.calls('capture_pin')).toHaveLength(1);
    expect(text('.capture-status')).toBe('Processing…');
    await vi.advanceTimersByTimeAsync(4999);
    expect(core.calls('hide_capture_window')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(core.calls('hide_capture_window')).toEqual([{ generation: 4 }]);
    expect(text('.capture-status')).toBeNull();
  });

  it('goes back to the window under the pointer on a right click, never cancelling', async () => {
    await mount();
    await drag([500, 400], [700, 500]);
    pointer('pointermove', 60, 60); // the hover starts where the pointer was last seen
    const menu = new MouseEvent('contextmenu', {
      clientX: 900,
      clientY: 700,
      bubbles: true,
      cancelable: true,
    });
    root().dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
    await vi.advanceTimersByTimeAsync(50);
    expect(handles()).toBe(0);
    expect(selection()).toEqual(BACK);
    expect(core.calls('capture_cancel')).toEqual([]);
  });

  it('asks the core for the window under the pointer when it has no list, and drops late answers', async () => {
    core.handle('get_capture_window_rects', () => null);
    const answer = deferred<unknown>();
    core.handle('capture_hover_rect', () => answer.promise);
    await mount();
    pointer('pointermove', 60, 60);
    await vi.advanceTimersByTimeAsync(50);
    expect(core.calls('capture_hover_rect')).toEqual([{ x: 60, y: 60 }]);
    await click(500, 500); // auto-select is left before the answer
    answer.resolve(BACK);
    await settle();
    expect(selection()).toEqual(FRONT);
  });

  it('pins on the pin request of its own generation only', async () => {
    await mount();
    core.send('capture-pin-request', 3);
    await settle();
    expect(core.calls('capture_pin')).toEqual([]);
    window.dispatchEvent(new CustomEvent('quillora-capture-pin', { detail: 4 }));
    await settle();
    expect(core.calls('capture_pin')).toHaveLength(1);
  });

  it('starts over from the default when the window resizes before the pointer moved', async () => {
    await mount();
    expect(selection()).toEqual(FRONT);
    setViewport(800, 600);
    await settle();
    expect(selection()).toEqual({ x: 0, y: 0, width: 800, height: 600 });
  });

  it('cancels from its Cancel button', async () => {
    await mount();
    host!.querySelector<HTMLButtonElement>('.capture-cancel')!.click();
    await settle();
    expect(core.calls('capture_cancel')).toEqual([{ generation: 4 }]);
  });
});
