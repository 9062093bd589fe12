import { describe, expect, it } from 'vitest';
import { firstLineClipped, formatConsoleArgs, valueToText } from '../src/shell/text';
import { pageFromHash } from '../src/shell/pages';

const circular: Record<string, unknown> = {};
circular.self = circular;
const nameless = new TypeError('');
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

describe('valueToText', () => {
  it.each<[string, unknown, string]>([
    ['an error gives its message', new Error('boom'), 'boom'],
    ['an error without message gives its name', nameless, 'TypeError'],
    ['a string stays as it is', 'a "quoted"\ntext', 'a "quoted"\ntext'],
    ['a number gives its JSON', 42, '42'],
    ['null gives its JSON', null, 'null'],
    ['an object gives its JSON', { a: [1, 'b'] }, '{"a":[1,"b"]}'],
    ['undefined gives empty text', undefined, ''],
    ['a function gives empty text', () => 1, ''],
    ['a symbol gives empty text', Symbol('s'), ''],
    ['a circular object falls back to its string form', circular, '[object Object]'],
    ['a bigint falls back to its string form', 10n, '10'],
  ])('%s', (_, value, expected) => {
    expect(valueToText(value)).toBe(expected);
  });
});

describe('firstLineClipped', () => {
  const x = (n: number) => 'x'.repeat(n);
  const emoji = '\u{1F600}'; // two UTF-16 units

  it.each<[string, string, string]>([
    ['stops at a line feed', 'first\nsecond', 'first'],
    ['stops at CR LF without keeping the CR', 'first\r\nsecond', 'first'],
    ['a lone CR is no line break', 'a\rb', 'a\rb'],
    ['a line of exactly 160 units stays whole', x(160), x(160)],
    ['a line of 161 units becomes 159 and an ellipsis', x(161), x(159) + '\u2026'],
    ['only the first line counts towards the limit', x(100) + '\n' + x(300), x(100)],
    ['a pair that would be split is cut before', x(158) + emoji + x(10), x(158) + '\u2026'],
    ['a pair that fits is kept whole', x(157) + emoji + x(10), x(157) + emoji + '\u2026'],
  ])('%s', (_, text, expected) => {
    expect(firstLineClipped(text)).toBe(expected);
  });

  it('never leaves a lone surrogate behind', () => {
    for (let lead = 150; lead <= 160; lead += 1) {
      const clipped = firstLineClipped(x(lead) + emoji.repeat(20));
      expect(clipped).not.toMatch(LONE_SURROGATE);
      expect(clipped.length).toBeLessThanOrEqual(160);
    }
  });
});

describe('formatConsoleArgs', () => {
  it.each<[string, unknown[], string]>([
    ['no arguments', [], '(no message)'],
    ['a string, a number and an object', ['loaded', 3, { ok: false }], 'loaded 3 {"ok":false}'],
    [
      'an error after a prefix',
      ['Failed to load settings view:', new Error('gone')],
      'Failed to load settings view: gone',
    ],
    ['only the first line of the joined text', ['a\nb', 'c'], 'a'],
    ['an undefined argument leaves an empty slot', ['a', undefined, 'b'], 'a  b'],
  ])('%s', (_, args, expected) => {
    expect(formatConsoleArgs(args)).toBe(expected);
  });

  it('clips the joined text', () => {
    expect(formatConsoleArgs(['y'.repeat(100), 'z'.repeat(100)])).toBe(
      'y'.repeat(100) + ' ' + 'z'.repeat(58) + '\u2026',
    );
  });
});

describe('pageFromHash', () => {
  it.each<[string, string]>([
    ['', 'overlay'],
    ['#', 'overlay'],
    ['#settings', 'settings'],
    ['#settings/shortcuts', 'settings'],
    ['#Settings', 'overlay'],
    ['#toolbar', 'toolbar'],
    ['#pin/pin-3', 'pin'],
    ['#pin/warm', 'pin'],
    ['#pinned', 'pin'],
    ['#overlay', 'overlay'],
    ['#zoom', 'overlay'],
  ])('%j opens the %s page', (hash, page) => {
    expect(pageFromHash(hash)).toBe(page);
  });
});
