import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCreditsRoll, scrollDuration, type RollHooks } from './creditsRoll';

function setup(height: number | null = 132) {
  const hooks = {
    measureHeight: vi.fn<RollHooks['measureHeight']>(() => height),
    started: vi.fn(),
    startScroll: vi.fn<RollHooks['startScroll']>(),
    stopScroll: vi.fn(),
    scrollToTop: vi.fn(),
  };
  return { roll: createCreditsRoll(hooks), hooks };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('scroll duration', () => {
  it.each([
    [10, 4200],
    [132, 6336],
    [1000, 14000],
  ])('a list of %i px takes %i ms a pass', (height, duration) => {
    expect(scrollDuration(height)).toBe(duration);
  });
});

describe('credits roll', () => {
  it('shakes, unrolls, scrolls and closes after two passes and the idle delay', () => {
    const { roll, hooks } = setup(132);
    roll.press();
    expect(roll.state.phase).toBe('shake');
    expect(hooks.started).toHaveBeenCalledOnce();
    vi.advanceTimersByTime(479);
    expect(roll.state.phase).toBe('shake');
    vi.advanceTimersByTime(1);
    expect(roll.state.phase).toBe('unroll');
    vi.advanceTimersByTime(559);
    expect(roll.state.phase).toBe('unroll');
    vi.advanceTimersByTime(1);
    expect(roll.state.phase).toBe('scroll');
    expect(hooks.startScroll).toHaveBeenCalledWith(6336);
    vi.advanceTimersByTime(14671);
    expect(roll.state.phase).toBe('scroll');
    vi.advanceTimersByTime(1);
    expect(roll.state.phase).toBe('close');
    vi.advanceTimersByTime(420);
    expect(roll.state.phase).toBe('idle');
  });

  it('a second press while rolling does nothing', () => {
    const { roll, hooks } = setup();
    roll.press();
    vi.advanceTimersByTime(600);
    roll.press();
    expect(roll.state.phase).toBe('unroll');
    expect(hooks.started).toHaveBeenCalledOnce();
  });

  it('without a measurable list it closes after the retry delay', () => {
    const { roll, hooks } = setup(null);
    roll.press();
    vi.advanceTimersByTime(1040);
    expect(roll.state.phase).toBe('scroll');
    expect(hooks.startScroll).not.toHaveBeenCalled();
    vi.advanceTimersByTime(2000);
    expect(roll.state.phase).toBe('close');
  });

  it('hovering postpones the close; leaving schedules it in 2 s', () => {
    const { roll } = setup(132);
    roll.press();
    vi.advanceTimersByTime(1040);
    roll.pointerEnter();
    vi.advanceTimersByTime(60_000);
    expect(roll.state.phase).toBe('scroll');
    roll.pointerLeave();
    vi.advanceTimersByTime(1999);
    expect(roll.state.phase).toBe('scroll');
    vi.advanceTimersByTime(1);
    expect(roll.state.phase).toBe('close');
  });

  it('a close request while hovering is put off by 2 s', () => {
    const { roll } = setup(132);
    roll.press();
    vi.advanceTimersByTime(1040);
    roll.pointerEnter();
    roll.requestClose(false);
    expect(roll.state.phase).toBe('scroll');
    roll.state.hovering = false; // the pointer left without a leave event
    vi.advanceTimersByTime(2000);
    expect(roll.state.phase).toBe('close');
  });

  it('searching holds the roll open until forced; focus loss forces the close', () => {
    const { roll, hooks } = setup(132);
    roll.press();
    vi.advanceTimersByTime(1040);
    roll.openSearch();
    expect(hooks.stopScroll).toHaveBeenCalled();
    roll.requestClose(false);
    vi.advanceTimersByTime(60_000);
    expect(roll.state.phase).toBe('scroll');
    roll.dismiss();
    expect(roll.state.phase).toBe('close');
    vi.advanceTimersByTime(420);
    expect(roll.state).toMatchObject({ phase: 'idle', searching: false, query: '' });
  });

  it('dismissing the search clears the query first, then closes it and restarts the scroll', () => {
    const { roll, hooks } = setup(132);
    roll.press();
    vi.advanceTimersByTime(1040);
    roll.openSearch();
    roll.state.query = 'ann';
    hooks.startScroll.mockClear();
    roll.dismissSearch();
    expect(roll.state).toMatchObject({ searching: true, query: '' });
    roll.dismissSearch();
    expect(roll.state.searching).toBe(false);
    expect(hooks.scrollToTop).toHaveBeenCalledOnce();
    expect(hooks.startScroll).toHaveBeenCalledWith(6336);
    vi.advanceTimersByTime(2000);
    expect(roll.state.phase).toBe('close');
  });

  it('a changed list restarts the scroll with its new height', () => {
    const { roll, hooks } = setup(132);
    roll.press();
    vi.advanceTimersByTime(1040);
    hooks.measureHeight.mockReturnValue(400);
    roll.entriesChanged();
    expect(hooks.startScroll).toHaveBeenLastCalledWith(14000);
    vi.advanceTimersByTime(29_999);
    expect(roll.state.phase).toBe('scroll');
    vi.advanceTimersByTime(1);
    expect(roll.state.phase).toBe('close');
  });

  it('close requests are ignored while idle, and a press outside during the shake closes', () => {
    const { roll } = setup();
    roll.requestClose(true);
    expect(roll.state.phase).toBe('idle');
    roll.press();
    roll.dismiss();
    expect(roll.state.phase).toBe('close');
    vi.advanceTimersByTime(5000);
    expect(roll.state.phase).toBe('idle');
  });
});
