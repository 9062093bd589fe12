import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createApp, h, nextTick, ref } from 'vue';
import { core } from '../../tests/fakeBridge';
import type { TextAction } from './engine/model';
import { applyOverlayMode } from './modes';
import { onDoubleClick } from './pointer/clicks';
import { flush, pointerEvent, testPage, type TestPage } from './pageTesting';
import TextBox from './TextBox.vue';

vi.mock('../shell/bridge', () => import('../../tests/fakeBridge'));

describe('placing and re-editing text on the page', () => {
  let tp: TestPage;
  let typed = { text: '', fontSize: 16 };

  beforeEach(async () => {
    core.reset();
    for (const name of ['raise_toolbar', 'append_diagnostic_event', 'set_whiteboard_mode'])
      core.handle(name, () => null);
    core.handle('get_overlay_pointer_position', () => ({ x: 0, y: 0, screenX: 0, screenY: 0 }));
    tp = testPage({ parts: { readTextBox: () => (tp.page.textBoxPos ? { ...typed } : null) } });
    applyOverlayMode(tp.ctx, 'drawing');
    await tp.settled();
  });

  afterEach(() => tp.dispose());

  const texts = () => tp.store.tools.records().filter((a) => a.tool === 'text') as TextAction[];

  async function doubleClick(x: number, y: number) {
    onDoubleClick(tp.pointer, { button: 0, clientX: x, clientY: y });
    await flush();
  }

  /** A press elsewhere while the box is open only commits it. */
  async function pressAway() {
    await tp.pointer.onPointerDown(pointerEvent(390, 290, { type: 'pointerdown' }));
    tp.pointer.onPointerUp(pointerEvent(390, 290, { type: 'pointerup', buttons: 0 }));
  }

  it('opens a box with the text tool, commits Chinese and English text, and draws nothing else', async () => {
    tp.store.currentTool.value = 'text';
    tp.store.currentColor.value = '#34C759';
    await doubleClick(100, 120);
    expect(tp.page.textBoxPos).toEqual({ x: 100, y: 120 });
    expect(tp.page.textBoxFontSize).toBe(16);
    typed = { text: '你好 world\n第二行', fontSize: 20 };
    await pressAway();
    expect(tp.page.textBoxPos).toBeNull();
    expect(tp.store.tools.records()).toHaveLength(1);
    expect(texts()[0]).toMatchObject({
      text: '你好 world\n第二行',
      fontSize: 20,
      color: '#34C759',
      points: [{ x: 100, y: 120 }],
    });
  });

  it('re-edits a text double-clicked with any tool; a cancel puts it back unchanged', async () => {
    tp.store.addTextAction('keep me', 60, 80, 0, 30, '#007AFF', undefined, 0.5, 1.25);
    const original = texts()[0]!;
    tp.store.currentTool.value = 'pen';
    // On the middle of the text, which turns about it.
    await doubleClick(62 + original.textWidth! / 2, 80);
    expect(texts()).toEqual([]);
    expect(tp.store.currentTool.value).toBe('text');
    expect(tp.page).toMatchObject({
      textBoxInitialText: 'keep me',
      textBoxFontSize: 30,
      textBoxRotation: 0.5,
      textBoxStretchX: 1.25,
      textBoxWidthPx: original.textWidth,
    });
    typed = { text: 'changed', fontSize: 30 };
    const { commitTextBox } = await import('./modes');
    commitTextBox(tp.ctx, true);
    const back = texts()[0]!;
    expect(back).toMatchObject({
      text: 'keep me',
      fontSize: 30,
      color: '#007AFF',
      rotation: 0.5,
      stretchX: 1.25,
      points: [{ x: 60, y: 80 }],
    });
    expect(back.textWidth).toBeCloseTo(original.textWidth!, 9);
  });

  it('a re-edit committed with changed text replaces it; cleared, the text is gone', async () => {
    tp.store.addTextAction('first', 60, 80, 0, 24);
    await doubleClick(70, 80);
    typed = { text: 'second', fontSize: 24 };
    await pressAway();
    expect(texts().map((a) => a.text)).toEqual(['second']);
    await doubleClick(70, 80);
    typed = { text: '   ', fontSize: 24 };
    await pressAway();
    expect(texts()).toEqual([]);
  });
});

describe('the text box', () => {
  function mount(props: Record<string, unknown> = {}) {
    const host = document.createElement('div');
    document.body.appendChild(host);
    const events: [string, unknown[]][] = [];
    const box = ref<InstanceType<typeof TextBox> | null>(null);
    const app = createApp({
      render: () =>
        h(TextBox, {
          ref: box,
          x: 40,
          y: 60,
          color: '#FF3B30',
          fontSize: 16,
          ...props,
          onCommit: (...args: unknown[]) => events.push(['commit', args]),
          onCancel: () => events.push(['cancel', []]),
          onContextMenu: (e: unknown) => events.push(['contextMenu', [e]]),
        }),
    });
    app.mount(host);
    const area = host.querySelector('textarea')!;
    const key = (init: KeyboardEventInit) => {
      const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
      area.dispatchEvent(e);
      return e;
    };
    return { host, area, box, events, key, unmount: () => (app.unmount(), host.remove()) };
  }

  it('starts with its text, focused, and commits with Ctrl+Enter; Enter alone is a new line', async () => {
    const m = mount({ initialText: 'hello' });
    await nextTick();
    expect(m.area.value).toBe('hello');
    expect(document.activeElement).toBe(m.area);
    expect(m.key({ key: 'Enter' }).defaultPrevented).toBe(false);
    m.area.value = 'hello\n世界';
    m.area.dispatchEvent(new Event('input'));
    m.key({ key: 'Enter', ctrlKey: true });
    expect(m.events).toEqual([['commit', ['hello\n世界', 40, 60, 0, 16]]]);
    m.unmount();
  });

  it('cancels with Esc, but not while an input method is composing', () => {
    const m = mount();
    m.area.dispatchEvent(new CompositionEvent('compositionstart'));
    m.key({ key: 'Escape' });
    m.key({ key: 'Enter', ctrlKey: true });
    expect(m.events).toEqual([]);
    m.area.dispatchEvent(new CompositionEvent('compositionend'));
    m.key({ key: 'Escape' });
    expect(m.events).toEqual([['cancel', []]]);
    m.unmount();
  });

  it('keeps its keys and presses from the page', () => {
    const m = mount();
    const seen: string[] = [];
    const listen = (e: Event) => seen.push(e.type);
    window.addEventListener('keydown', listen);
    window.addEventListener('pointerdown', listen);
    m.key({ key: 'a' });
    m.area.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    window.removeEventListener('keydown', listen);
    window.removeEventListener('pointerdown', listen);
    expect(seen).toEqual([]);
    m.unmount();
  });

  it.each([
    [9, 1, 8.6],
    [119, -1, 120],
  ])('the wheel from size %s (delta %s) stops at %s', (size, deltaY, expected) => {
    const m = mount({ fontSize: size });
    const e = new WheelEvent('wheel', { deltaY, bubbles: true, cancelable: true });
    m.area.dispatchEvent(e);
    expect(e.defaultPrevented).toBe(true);
    expect(m.box.value!.getFontSize()).toBe(expected);
    m.unmount();
  });

  it('reports a right click instead of showing a menu', () => {
    const m = mount();
    const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    m.area.dispatchEvent(e);
    expect(e.defaultPrevented).toBe(true);
    expect(m.events.map(([name]) => name)).toEqual(['contextMenu']);
    m.unmount();
  });

  it('draws the outline layer only with text and an outline, placed like the text area', async () => {
    const m = mount({
      textOutline: { enabled: true, colorMode: 'fixed', color: '#000000', width: 3 },
    });
    expect(m.host.querySelector('.text-box-outline')).toBeNull();
    m.area.value = 'Outlined';
    m.area.dispatchEvent(new Event('input'));
    await nextTick();
    const layer = m.host.querySelector<HTMLElement>('.text-box-outline')!;
    expect(layer.textContent).toBe('Outlined');
    expect(layer.style.transform).toBe(m.area.style.transform);
    m.unmount();
  });
});
