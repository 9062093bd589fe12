import { describe, expect, it } from 'vitest';
import {
  letterLabel,
  normalizePressure,
  peekStampLabel,
  resetStampCounter,
  takeNextStampLabel,
  toggleStampKind,
  type StampCounter,
} from './model';

describe('annotation model', () => {
  it.each([
    [0, 'A'],
    [-3, 'A'],
    [0.7, 'A'],
    [26, 'Z'],
    [27, 'AA'],
    [28, 'AB'],
    [52, 'AZ'],
    [53, 'BA'],
    [702, 'ZZ'],
    [703, 'AAA'],
  ])('letter label of %s is %s', (n, want) => expect(letterLabel(n)).toBe(want));

  it.each([
    [undefined, 0.5],
    [0, 0.5],
    [-1, 0.5],
    [NaN, 0.5],
    [0.01, 0.05],
    [1.7, 1],
    [0.8, 0.8],
  ])('pressure %s normalises to %s', (p, want) => expect(normalizePressure(p)).toBe(want));

  it('keeps separate counters per stamp kind', () => {
    const c: StampCounter = { kind: 'number', nextNumber: 1, nextLetter: 1 };
    expect(takeNextStampLabel(c)).toBe('1');
    expect(takeNextStampLabel(c)).toBe('2');
    expect(toggleStampKind(c)).toBe('letter');
    expect(takeNextStampLabel(c)).toBe('A');
    toggleStampKind(c);
    toggleStampKind(c);
    expect(peekStampLabel(c)).toBe('B');
    expect(resetStampCounter(c)).toBe('A');
    toggleStampKind(c);
    expect(peekStampLabel(c)).toBe('3');
  });
});
