import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { core } from '../fakeBridge';
import { LOAD_WATCHDOG_MS, usePinWindow } from '../../src/pin/pinWindow';

vi.mock('../../src/shell/bridge', async () => ({
  ...(await import('../fakeBridge')),
  currentWindow: {
    label: vi.fn(async () => 'pin-4'),
    setFocus: vi.fn(async () => undefined),
    startDragging: vi.fn(async () => undefined),
  },
  imageUrl: (path: string) => 'quillora://localhost/' + encodeURIComponent(path),
}));

const payload = (label: string) => ({
  label,
  path: `/run/q/${label}.png`,
  width: 300,
  height: 200,
  background: '#0a84ff',
  pad: 12,
});

async function flush(): Promise<void> {
  await vi.advanceTimersByTimeAsync(0);
}

beforeEach(() => {
  vi.useFakeTimers();
  core.reset();
  sessionStorage.clear();
  core.handle('pin_warm_ready', () => null);
  core.handle('show_pin_window', () => null);
  core.handle('get_pin_data_url', () => 'data:image/png;base64,AAAA');
});
afterEach(() => vi.useRealTimers());

describe('the pin window page', () => {
  it('a warm page takes only its own image, then asks once to be shown and listens no more', async () => {
    const pin = usePinWindow({ hash: '#pin/warm' });
    await pin.mount();
    expect(core.calls('pin_warm_ready')).toHaveLength(1);

    core.send('pin-image', payload('pin-9'));
    await flush();
    expect(core.calls('get_pin_data_url')).toHaveLength(0);

    core.send('pin-image', payload('pin-4'));
    await flush();
    expect(pin.state.source).toBe('data:image/png;base64,AAAA');
    expect(pin.state.background).toBe('#0a84ff');
    pin.onImageLoaded();
    pin.onImageLoaded();
    await flush();
    expect(core.calls('show_pin_window')).toHaveLength(1);

    core.send('pin-image', payload('pin-4'));
    await flush();
    expect(core.calls('get_pin_data_url')).toHaveLength(1);
    pin.unmount();
  });

  it('an image that never loads is shown after 4 s with the failure text', async () => {
    core.handle('get_pin_image', () => payload('pin-4'));
    const pin = usePinWindow({ hash: '#pin/pin-4' });
    await pin.mount();
    await vi.advanceTimersByTimeAsync(LOAD_WATCHDOG_MS - 1);
    expect(core.calls('show_pin_window')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(core.calls('show_pin_window')).toHaveLength(1);
    expect(pin.state.error).toBe('Image action failed');
    pin.unmount();
  });

  it('remembers a hidden glow for its window and starts without it', async () => {
    sessionStorage.setItem('quillora-pin-glow:pin-4', '0');
    core.handle('get_pin_image', () => payload('pin-4'));
    const pin = usePinWindow({ hash: '#pin/pin-4' });
    await pin.mount();
    expect(pin.state.glowVisible).toBe(false);
    expect(pin.state.pad).toBe(0);
    expect(pin.state.glowPad).toBe(12);
    pin.unmount();
  });
});
