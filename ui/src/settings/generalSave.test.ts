import { describe, expect, it, vi } from 'vitest';
import type { AppConfig, GeneralConfig } from '../shell/commands';
import { NO_GENERAL_BLOCK, createGeneralSaver, type GeneralIo } from '../shell/generalSaver';
import { saveGeneralKey } from './generalSave';

// A core whose replies arrive only when the test lets them, so that two saves can overlap.
function slowCore(general: Record<string, unknown> | null) {
  let stored = general;
  const waiting: (() => void)[] = [];
  const later = <T>(value: () => T) =>
    new Promise<T>((resolve) => waiting.push(() => resolve(value())));
  const io: GeneralIo = {
    getConfig: () =>
      later(() => (stored === null ? {} : { general: { ...stored } }) as Partial<AppConfig>),
    saveGeneral: vi.fn((next: GeneralConfig) =>
      later(() => {
        stored = { ...next };
        return null;
      }),
    ),
  };
  const settle = async () => {
    for (let i = 0; i < 50; i++) {
      await Promise.resolve();
      waiting.splice(0).forEach((reply) => reply());
    }
  };
  return { io, settle, stored: () => stored };
}

describe('general saves', () => {
  it('two quick changes of one page both survive', async () => {
    const core = slowCore({ eraserMode: 'stroke', guideLines: false, theme: 'dark' });
    const saver = createGeneralSaver(core.io);
    const first = saveGeneralKey('eraserMode', 'object', 'Failed to save eraser mode:', saver);
    const second = saveGeneralKey('guideLines', true, 'Failed to save guide-lines setting:', saver);
    await core.settle();
    await Promise.all([first, second]);
    expect(core.stored()).toEqual({ eraserMode: 'object', guideLines: true, theme: 'dark' });
  });

  it('a failed save does not stop the next one', async () => {
    const core = slowCore({ guideLines: false });
    const saver = createGeneralSaver(core.io);
    vi.mocked(core.io.saveGeneral).mockRejectedValueOnce('disk full');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const first = saveGeneralKey('guideLines', true, 'Failed to save guide-lines setting:', saver);
    const second = saveGeneralKey('inkTaper', false, 'Failed to save ink taper setting:', saver);
    await core.settle();
    await Promise.all([first, second]);
    expect(errors).toHaveBeenCalledWith('Failed to save guide-lines setting:', 'disk full');
    expect(core.stored()).toEqual({ guideLines: false, inkTaper: false });
    errors.mockRestore();
  });

  it('another write queued behind a change waits until the change is stored', async () => {
    const core = slowCore({ guideLines: false });
    const saver = createGeneralSaver(core.io);
    const change = saver.set('guideLines', true);
    const seen = saver.queue(async () => core.stored());
    await core.settle();
    await change;
    expect(await seen).toEqual({ guideLines: true });
  });

  it('a reply without a general block writes nothing and logs', async () => {
    const core = slowCore(null);
    const saver = createGeneralSaver(core.io);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const saved = saveGeneralKey('cursorScale', 150, 'Failed to save cursor size:', saver);
    await core.settle();
    await saved;
    expect(core.io.saveGeneral).not.toHaveBeenCalled();
    expect(errors).toHaveBeenCalledWith(
      'Failed to save cursor size:',
      expect.objectContaining({ message: NO_GENERAL_BLOCK }),
    );
    errors.mockRestore();
  });
});
