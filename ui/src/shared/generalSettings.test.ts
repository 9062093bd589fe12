import { describe, expect, it } from 'vitest';
import { nextToolAfterStroke, shouldResetWhiteboard, snapCursorScale } from './generalSettings';

describe('general settings helpers', () => {
  it.each([
    // autoRevertToPen, toolBeforeModifier, currentTool, allowAutoRevert, next tool
    [false, 'pen', 'rect', undefined, 'pen'],
    [true, 'highlighter', 'arrow', false, 'highlighter'],
    [false, 'rect', 'rect', undefined, null],
    [true, null, 'arrow', undefined, 'pen'],
    [true, null, 'line', false, null],
    [true, null, 'highlighter', undefined, null],
    [false, null, 'ellipse', undefined, null],
  ] as const)(
    'auto %s, before %s, current %s, allow %s: %s',
    (auto, before, current, allow, want) => {
      expect(
        nextToolAfterStroke({
          autoRevertToPen: auto,
          toolBeforeModifier: before,
          currentTool: current,
          allowAutoRevert: allow,
        }),
      ).toBe(want);
    },
  );

  it.each([
    // whiteboardPreserveDrawings, preserveDrawings, fromDefaultEntry, hasDrawings, reset
    [true, false, false, true, false],
    [false, false, false, true, true],
    [false, true, true, true, false],
    [false, true, true, false, true],
    [false, true, false, true, true],
  ])('whiteboard reset for %s %s %s %s: %s', (wb, preserve, fromDefault, has, want) => {
    expect(
      shouldResetWhiteboard({
        whiteboardPreserveDrawings: wb,
        preserveDrawings: preserve,
        fromDefaultEntry: fromDefault,
        hasDrawings: has,
      }),
    ).toBe(want);
  });

  it.each([
    [112.5, 100],
    [112.6, 125],
    [175, 150],
    [1000, 200],
    [Infinity, 100],
    [undefined, 100],
  ])('cursor scale %s snaps to %s', (value, want) => {
    expect(snapCursorScale(value)).toBe(want);
  });
});
