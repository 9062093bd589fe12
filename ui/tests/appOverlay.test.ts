import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { core, deferred } from './fakeBridge';
import { componentOf, mountApp, settle } from './mountApp';

vi.mock('../src/shell/bridge', () => import('./fakeBridge'));

let active = false;
let page: Awaited<ReturnType<typeof mountApp>> | undefined;

function view() {
  const host = page!.host;
  const layer = host.querySelector<HTMLElement>('.drawing-layer')!;
  const selection = host.querySelector('.capture-overlay');
  return {
    drawingsShown: layer.style.display !== 'none',
    hold: layer.classList.contains('drawing-capture-hold'),
    selection: selection ? componentOf(selection).props : null,
    drawingProps: componentOf(host.querySelector('.drawing-overlay')).props,
  };
}

async function start(payload: unknown, via: 'bus' | 'dom' = 'bus') {
  if (via === 'bus') core.send('capture-started', payload);
  else window.dispatchEvent(new CustomEvent('quilloro-capture-started', { detail: payload }));
  await settle();
}

async function frameReady() {
  componentOf(page!.host.querySelector('.capture-overlay')).emit('frameReady');
  await settle();
}

beforeEach(() => {
  vi.useFakeTimers();
  core.reset();
  active = false;
  core.handle('capture_is_active', () => active);
});

afterEach(() => {
  page?.unmount();
  page = undefined;
  vi.useRealTimers();
});

describe('overlay page', () => {
  it('mounts the drawing page alone while no capture runs', async () => {
    page = await mountApp('');
    expect(view()).toMatchObject({ drawingsShown: true, hold: false, selection: null });
    expect(view().drawingProps.captureActive).toBe(false);
    expect(core.listenerCount('capture-started')).toBe(1);
    // The capture state and the drawing page each follow the end of a capture.
    expect(core.listenerCount('capture-ended')).toBe(2);
  });

  it('a bare generation starts a capture without frozen frame: the drawings hide at once', async () => {
    page = await mountApp('');
    const drawing = page.host.querySelector('.drawing-overlay');
    await start(4);
    expect(view()).toMatchObject({
      drawingsShown: false,
      hold: false,
      selection: { generation: 4, expectFreeze: false },
    });
    expect(view().drawingProps.captureActive).toBe(true);

    core.send('capture-ended');
    await settle();
    expect(view()).toMatchObject({ drawingsShown: true, selection: null });
    // The drawing page survives the capture.
    expect(page.host.querySelector('.drawing-overlay')).toBe(drawing);
  });

  it('a baking capture holds the drawings, inert and on top, until the frame is ready', async () => {
    page = await mountApp('');
    await start({ generation: 7, bakeInk: true }, 'dom');
    expect(view()).toMatchObject({
      drawingsShown: true,
      hold: true,
      selection: { generation: 7, expectFreeze: true },
    });
    await frameReady();
    expect(view()).toMatchObject({ drawingsShown: false, hold: false });
  });

  it('a frozen frame the core paints beneath the page releases the drawings and needs no image', async () => {
    let generation = 7;
    core.handle('get_capture_generation', () => generation);
    page = await mountApp('');
    core.send('capture-frame-shown', { generation: 6, width: 1024, height: 768 });
    await start({ generation: 7, bakeInk: true });
    expect(view()).toMatchObject({ drawingsShown: true, hold: true });
    core.send('capture-frame-shown', { generation: 7, width: 1024, height: 768 });
    await settle();
    expect(view()).toMatchObject({ drawingsShown: false, hold: false });
    core.send('capture-preview-ready', {
      path: '/run/Quillora/capture-preview-1.bmp',
      generation: 7,
    });
    await settle();
    expect(page.host.querySelector('img.capture-frame')).toBeNull();

    // The next capture holds its drawings again until its own frame shows.
    core.send('capture-ended');
    generation = 8;
    await start({ generation: 8, bakeInk: true });
    expect(view()).toMatchObject({ hold: true });
  });

  it('a repeated start keeps expect freeze and frame ready', async () => {
    page = await mountApp('');
    await start({ generation: 7, bakeInk: true });
    await frameReady();
    await start({ generation: 7 }, 'dom');
    expect(view()).toMatchObject({
      drawingsShown: false,
      hold: false,
      selection: { generation: 7, expectFreeze: true },
    });
  });

  it('a new capture after an end starts clean', async () => {
    page = await mountApp('');
    await start({ generation: 1, bakeInk: true });
    await frameReady();
    core.send('capture-ended');
    await start({ generation: 2, bakeInk: true });
    expect(view()).toMatchObject({ hold: true, selection: { generation: 2, expectFreeze: true } });
  });

  it('a page loaded during a capture shows the selection at once', async () => {
    active = true;
    page = await mountApp('');
    expect(view()).toMatchObject({
      drawingsShown: false,
      selection: { generation: undefined, expectFreeze: false },
    });
  });

  it('drops a poll answer that is older than the end event', async () => {
    const answer = deferred<boolean>();
    core.handle('capture_is_active', () => answer.promise);
    page = await mountApp('');
    core.send('capture-ended');
    answer.resolve(true);
    await settle();
    expect(view().selection).toBeNull();
  });

  it('the periodic poll ends a missed capture but never starts one', async () => {
    page = await mountApp('');
    active = true;
    await vi.advanceTimersByTimeAsync(500);
    expect(view().selection).toBeNull();

    await start(3);
    await vi.advanceTimersByTimeAsync(500);
    expect(view().selection).not.toBeNull();
    active = false;
    await vi.advanceTimersByTimeAsync(499);
    expect(view().selection).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(view()).toMatchObject({ drawingsShown: true, selection: null });
  });

  it('a failing poll changes nothing and the next one tries again', async () => {
    page = await mountApp('');
    await start(3);
    core.handle('capture_is_active', () => {
      throw 'busy';
    });
    await vi.advanceTimersByTimeAsync(500);
    expect(view().selection).not.toBeNull();
    core.handle('capture_is_active', () => false);
    await vi.advanceTimersByTimeAsync(500);
    expect(view().selection).toBeNull();
  });

  it('without listeners it logs once and still follows captures by polling', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    core.failListen('bus down');
    active = true;
    page = await mountApp('');
    expect(error).toHaveBeenCalledWith('Failed to arm capture listeners:', 'bus down');
    expect(view().selection).not.toBeNull();
    active = false;
    await vi.advanceTimersByTimeAsync(500);
    expect(view().selection).toBeNull();
    error.mockRestore();
  });

  it('unmounting stops the poll and every capture listener', async () => {
    page = await mountApp('');
    page.unmount();
    page = undefined;
    const polls = core.calls('capture_is_active').length;
    await vi.advanceTimersByTimeAsync(2000);
    expect(core.calls('capture_is_active')).toHaveLength(polls);
    expect(core.listenerCount('capture-started')).toBe(0);
    expect(core.listenerCount('capture-ended')).toBe(0);
    expect(() =>
      window.dispatchEvent(new CustomEvent('quilloro-capture-started', { detail: 1 })),
    ).not.toThrow();
  });
});

describe('other pages', () => {
  it.each([
    ['#toolbar', '.toolbar-window'],
    ['#pin/pin-2', '.pin-window'],
    ['#pinwarm', '.pin-window'],
  ])('%s mounts only its own page', async (hash, selector) => {
    page = await mountApp(hash);
    expect(page.host.querySelector(selector)).not.toBeNull();
    expect(page.host.querySelector('.drawing-overlay')).toBeNull();
    expect(core.calls('capture_is_active')).toEqual([]);
  });

  it('a later fragment change does not switch the page', async () => {
    page = await mountApp('#toolbar');
    history.replaceState(null, '', '/#settings');
    window.dispatchEvent(new Event('hashchange'));
    await settle();
    expect(page.host.querySelector('.toolbar-window')).not.toBeNull();
    expect(page.host.querySelector('.settings-view')).toBeNull();
  });
});
