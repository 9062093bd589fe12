import { describe, expect, it } from 'vitest';
import { useToast, widthBarHeight, zoomHintAllowed, ZOOM_HINT_KEY } from './toasts';

function timers() {
  let now = 0;
  const pending = new Map<number, { at: number; fn: () => void }>();
  let id = 0;
  return {
    setTimeout: (fn: () => void, ms: number) => {
      pending.set(++id, { at: now + ms, fn });
      return id;
    },
    clearTimeout: (h: unknown) => void pending.delete(h as number),
    advance(ms: number) {
      now += ms;
      for (const [key, t] of [...pending]) {
        if (t.at <= now) {
          pending.delete(key);
          t.fn();
        }
      }
    },
    get count() {
      return pending.size;
    },
  };
}

describe('toasts', () => {
  it('three quick tool changes show only the last, gone 1,200 ms after it', () => {
    const clock = timers();
    const toast = useToast(clock);
    toast.showTool('pen');
    clock.advance(300);
    toast.showTool('rect');
    clock.advance(300);
    toast.showTool('arrow');
    expect(toast.state).toEqual({ text: 'Arrow', tool: 'arrow', color: null, width: null });
    expect(clock.count).toBe(1);
    clock.advance(1199);
    expect(toast.state.text).toBe('Arrow');
    clock.advance(1);
    expect(toast.state).toEqual({ text: '', tool: null, color: null, width: null });
  });

  it.each([
    ['a palette colour by name', '#ff3b30', 'Red'],
    ['a custom colour as its text', '#12AB34', '#12AB34'],
  ])('shows %s', (_what, colour, text) => {
    const toast = useToast(timers());
    toast.showColor(colour);
    expect(toast.state).toMatchObject({ text, color: colour, tool: null });
  });

  it('widths read their label or the width in px; messages last 1,500 ms', () => {
    const clock = timers();
    const toast = useToast(clock);
    toast.showWidth(5.47);
    expect(toast.state).toMatchObject({ text: '5.47px', width: 5.47 });
    toast.showWidth(5.47, 'L');
    expect(toast.state.text).toBe('L');
    toast.showMessage('Copied to clipboard');
    clock.advance(1499);
    expect(toast.state.text).toBe('Copied to clipboard');
    clock.advance(1);
    expect(toast.state.text).toBe('');
    expect([widthBarHeight(1), widthBarHeight(9.2)]).toEqual([1.5, 9.2 * 1.2]);
  });

  it('dispose stops the timer and clears at once', () => {
    const clock = timers();
    const toast = useToast(clock);
    toast.showTool('pen');
    toast.dispose();
    expect(toast.state.text).toBe('');
    expect(clock.count).toBe(0);
  });
});

describe('zoom hint', () => {
  it('is allowed on the first five zoom entries only, counting in storage', () => {
    localStorage.removeItem(ZOOM_HINT_KEY);
    const answers = Array.from({ length: 6 }, () => zoomHintAllowed(localStorage));
    expect(answers).toEqual([true, true, true, true, true, false]);
    expect(localStorage.getItem(ZOOM_HINT_KEY)).toBe('5');
  });

  it.each(['abc', '-3', '2.5', ''])('a stored count of %j counts as 0', (stored) => {
    localStorage.setItem(ZOOM_HINT_KEY, stored);
    expect(zoomHintAllowed(localStorage)).toBe(true);
    expect(localStorage.getItem(ZOOM_HINT_KEY)).toBe('1');
  });

  it('without storage, or when it cannot be read, the hint shows', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
    } as unknown as Storage;
    expect(zoomHintAllowed(null)).toBe(true);
    expect(zoomHintAllowed(broken)).toBe(true);
  });
});
