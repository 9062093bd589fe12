import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createCapturePrepare, type CapturePrepareHooks } from '../../src/capture/prepare';
import { core, deferred } from '../fakeBridge';

vi.mock('../../src/shell/bridge', () => import('../fakeBridge'));

function hooks(overrides: Partial<CapturePrepareHooks> = {}) {
  const order: string[] = [];
  const step = (name: string) => () => void order.push(name);
  const all: CapturePrepareHooks = {
    clearCaptureLocalFrame: step('clearLocalFrame'),
    zoomStarting: () => false,
    leaveZoom: step('leaveZoom'),
    zoomed: () => false,
    markCapturing: step('markCapturing'),
    commitText: step('commitText'),
    endPointerInteraction: step('endPointer'),
    clearSelection: step('clearSelection'),
    closeTextBox: step('closeTextBox'),
    dismissToolHints: step('dismissHints'),
    submitZoomedView: async () => {
      order.push('submitZoomedView');
      return true;
    },
    exportInk: () => ({
      pngBase64: 'iVBOR',
      width: 3,
      height: 2,
      offsetX: 1,
      offsetY: 2,
      canvasWidth: 1920,
      canvasHeight: 1080,
    }),
    ...overrides,
  };
  return { all, order };
}

beforeEach(() => {
  core.reset();
  core.handle('submit_capture_ink', () => null);
});

describe('capture prepare', () => {
  it('settles the page in order, then hands in the ink layer', async () => {
    const { all, order } = hooks();
    await createCapturePrepare(all)();
    expect(order).toEqual([
      'clearLocalFrame',
      'markCapturing',
      'commitText',
      'endPointer',
      'clearSelection',
      'closeTextBox',
      'dismissHints',
    ]);
    expect(core.calls('submit_capture_ink')).toEqual([
      {
        pngBase64: 'iVBOR',
        rgbaBase64: null,
        width: 3,
        height: 2,
        offsetX: 1,
        offsetY: 2,
        canvasWidth: 1920,
        canvasHeight: 1080,
      },
    ]);
  });

  it('a zoom being entered is left; a zoomed view goes in whole instead of the ink', async () => {
    const entering = hooks({ zoomStarting: () => true });
    await createCapturePrepare(entering.all)();
    expect(entering.order.slice(0, 2)).toEqual(['clearLocalFrame', 'leaveZoom']);

    const zoomed = hooks({ zoomed: () => true });
    await createCapturePrepare(zoomed.all)();
    expect(zoomed.order.at(-1)).toBe('submitZoomedView');
    expect(core.calls('submit_capture_ink')).toHaveLength(1);

    // A zoom without a view to send hands over its ink as usual.
    const empty = hooks({ zoomed: () => true, submitZoomedView: async () => false });
    await createCapturePrepare(empty.all)();
    expect(core.calls('submit_capture_ink')).toHaveLength(2);
  });

  it('nothing drawn, or an export that fails, still answers with an empty hand-over', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await createCapturePrepare(hooks({ exportInk: () => null }).all)();
    await createCapturePrepare(
      hooks({
        exportInk: () => {
          throw new Error('canvas gone');
        },
      }).all,
    )();
    expect(core.calls('submit_capture_ink')).toEqual([{ pngBase64: null }, { pngBase64: null }]);
    expect(log).toHaveBeenCalledWith('Failed to export capture ink:', expect.any(Error));
    log.mockRestore();
  });

  it('a refused hand-over is logged and sent once more', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    core.handle('submit_capture_ink', () => {
      throw 'Invalid ink PNG: Invalid symbol 33, offset 0.';
    });
    await createCapturePrepare(hooks().all)();
    expect(core.calls('submit_capture_ink')).toHaveLength(2);
    expect(log).toHaveBeenCalledTimes(2);
    log.mockRestore();
  });

  it('a second trigger while one runs (the event and its DOM twin) is ignored', async () => {
    const reply = deferred<null>();
    core.handle('submit_capture_ink', () => reply.promise);
    const prepare = createCapturePrepare(hooks().all);
    const first = prepare();
    await prepare();
    reply.resolve(null);
    await first;
    expect(core.calls('submit_capture_ink')).toHaveLength(1);
    await prepare();
    expect(core.calls('submit_capture_ink')).toHaveLength(2);
  });
});
