import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createApp, h, ref } from 'vue';
import CaptureOverlay from '../../src/capture/CaptureOverlay.vue';
import { clearNativeFrame, onNativeFrameShown } from '../../src/capture/nativeFrame';
import { core } from '../fakeBridge';
import { settle } from '../mountApp';

vi.mock('../../src/shell/bridge', async () => {
  const actual =
    await vi.importActual<typeof import('../../src/shell/bridge')>('../../src/shell/bridge');
  return { ...(await import('../fakeBridge')), imageUrl: actual.imageUrl };
});

let host: HTMLElement | undefined;
let unmount: (() => void) | undefined;
let frameReady = 0;

async function mount(expectFreeze = false): Promise<void> {
  host = document.createElement('div');
  document.body.append(host);
  const freeze = ref(expectFreeze);
  const app = createApp({
    render: () =>
      h(CaptureOverlay, {
        generation: 4,
        expectFreeze: freeze.value,
        onFrameReady: () => (frameReady += 1),
      }),
  });
  app.mount(host);
  unmount = () => {
    app.unmount();
    host?.remove();
  };
  await settle();
}

function acknowledged(): unknown[] {
  return core.calls('show_capture_window');
}

function image(): HTMLImageElement | null {
  return host!.querySelector<HTMLImageElement>('img.capture-frame');
}

beforeEach(() => {
  vi.useFakeTimers();
  core.reset();
  clearNativeFrame();
  frameReady = 0;
  core.handle('get_capture_generation', () => 4);
  core.handle('show_capture_window', () => null);
  core.handle('capture_cancel', () => null);
});

afterEach(() => {
  unmount?.();
  unmount = undefined;
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('capture overlay', () => {
  it('acknowledges the generation it mounts for, once, whichever notice repeats it', async () => {
    await mount(true);
    expect(acknowledged()).toEqual([{ generation: 4 }]);
    core.send('capture-started', { generation: 4, bakeInk: true });
    window.dispatchEvent(
      new CustomEvent('quilloro-capture-started', { detail: { generation: 4, bakeInk: true } }),
    );
    await settle();
    expect(acknowledged()).toEqual([{ generation: 4 }]);
    core.send('capture-started', 5);
    await settle();
    expect(acknowledged()).toEqual([{ generation: 4 }, { generation: 5 }]);
  });

  it('shows the preview of its own generation and reports the frame once it has loaded', async () => {
    await mount(true);
    expect(frameReady).toBe(0);
    core.send('capture-preview-ready', {
      path: '/run/Quillora/capture-preview-1.png',
      generation: 3,
    });
    await settle();
    expect(image()).toBeNull();
    core.send('capture-preview-ready', {
      path: '/run/Quillora/capture-preview-2.png',
      generation: 4,
    });
    await settle();
    const img = image()!;
    expect(img.getAttribute('src')).toBe(
      'quillora://localhost/' + encodeURIComponent('/run/Quillora/capture-preview-2.png'),
    );
    expect(img.classList.contains('capture-frame--pending')).toBe(true);
    img.dispatchEvent(new Event('load'));
    await settle();
    expect(frameReady).toBe(1);
    expect(image()!.classList.contains('capture-frame--pending')).toBe(false);
  });

  it('a frame painted beneath the page stands in for the preview, and a queued copy runs', async () => {
    await mount(true);
    core.handle('capture_copy', () => null);
    await vi.advanceTimersByTimeAsync(400);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', cancelable: true }));
    await settle();
    onNativeFrameShown({ generation: 3, width: 1024, height: 768 });
    await settle();
    expect(core.calls('capture_copy')).toEqual([]);
    expect(frameReady).toBe(0);
    onNativeFrameShown({ generation: 4, width: 1024, height: 768 });
    await settle();
    expect(frameReady).toBe(1);
    expect(core.calls('capture_copy')).toHaveLength(1);
    core.send('capture-preview-ready', {
      path: '/run/Quillora/capture-preview-2.bmp',
      generation: 4,
    });
    await settle();
    expect(image()).toBeNull();
  });

  it.each([
    { frame: [1024, 768], ratio: 1, atOnce: true },
    { frame: [2048, 1536], ratio: 2, atOnce: true },
    { frame: [1920, 1080], ratio: 1, atOnce: false },
    { frame: [1024, 768], ratio: 2, atOnce: false },
  ])(
    'over a native frame of $frame at ratio $ratio the selection is laid out before the acknowledgement: $atOnce',
    async ({ frame: [width, height], ratio, atOnce }) => {
      vi.stubGlobal('devicePixelRatio', ratio);
      onNativeFrameShown({ generation: 4, width, height });
      const shown = () => host!.querySelector('.capture-selection') !== null;
      // Laid out before the acknowledgement, or only once the viewport has held still.
      let shownAtAcknowledgement: boolean | undefined;
      core.handle('show_capture_window', () => {
        shownAtAcknowledgement = shown();
        return null;
      });
      await mount();
      expect(acknowledged()).toEqual([{ generation: 4 }]);
      expect(shownAtAcknowledgement).toBe(atOnce);
      expect(shown()).toBe(atOnce);
      // A viewport that does not fit the frame yet is waited for until it holds still.
      await vi.advanceTimersByTimeAsync(400);
      expect(shown()).toBe(true);
    },
  );

  it('falls back to a data URL once, then gives up without blocking an unfrozen capture', async () => {
    await mount(false);
    const shownWithoutPreview = frameReady;
    expect(shownWithoutPreview).toBe(1);
    core.handle('capture_preview_data_url', () => {
      throw 'Failed to read capture preview: gone';
    });
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    core.send('capture-preview-ready', {
      path: '/run/Quillora/capture-preview-9.png',
      generation: 4,
    });
    await settle();
    image()!.dispatchEvent(new Event('error'));
    await settle();
    expect(core.calls('capture_preview_data_url')).toEqual([
      { path: '/run/Quillora/capture-preview-9.png' },
    ]);
    expect(image()).toBeNull();
    expect(frameReady).toBe(shownWithoutPreview + 1);
    expect(log).toHaveBeenCalledWith('capture preview data url failed:', expect.anything());
    log.mockRestore();
  });

  it('lets go of each frozen screen as soon as it leaves the page', async () => {
    await mount(true);
    const preview = async (n: number) => {
      core.send('capture-preview-ready', {
        path: `/run/Quillora/capture-preview-${n}.png`,
        generation: 4,
      });
      await settle();
      return image()!;
    };
    const first = await preview(5);
    const second = await preview(6);
    expect(second).not.toBe(first);
    expect(first.hasAttribute('src')).toBe(false);
    expect(second.getAttribute('src')).toContain('capture-preview-6.png');
    unmount!();
    unmount = undefined;
    expect(second.hasAttribute('src')).toBe(false);
  });

  it('selects the whole screen once the viewport has settled; the hint shows when nothing is', async () => {
    await mount(true);
    expect(host!.querySelector('.capture-selection')).toBeNull();
    await vi.advanceTimersByTimeAsync(400);
    expect(host!.querySelector('.capture-selection')).not.toBeNull();
    expect(host!.querySelector('.capture-hint')).toBeNull();
    const root = host!.querySelector('.capture-root')!;
    const press = (type: string, x: number, y: number) =>
      root.dispatchEvent(new PointerEvent(type, { clientX: x, clientY: y, button: 0 }));
    press('pointerdown', 10, 10);
    press('pointermove', 60, 60);
    press('pointerup', 60, 60);
    press('pointerdown', 300, 300);
    press('pointerup', 300, 300);
    await settle();
    expect(host!.querySelector('.capture-selection')).toBeNull();
    expect(host!.querySelector('.capture-dim')).not.toBeNull();
    expect(host!.querySelector('.capture-hint')!.textContent).toContain('Esc');
  });

  it('Esc cancels the capture even before it is ready, and goes no further', async () => {
    await mount(true);
    const key = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
    const later = vi.fn();
    window.addEventListener('keydown', later);
    window.dispatchEvent(key);
    window.removeEventListener('keydown', later);
    await settle();
    expect(core.calls('capture_cancel')).toEqual([{ generation: 4 }]);
    expect(key.defaultPrevented).toBe(true);
    expect(later).not.toHaveBeenCalled();
  });

  it('stops listening when it is taken down', async () => {
    await mount(true);
    expect(core.listenerCount('capture-preview-ready')).toBe(1);
    unmount!();
    unmount = undefined;
    expect(core.listenerCount('capture-preview-ready')).toBe(0);
    expect(core.listenerCount('capture-started')).toBe(0);
  });
});
