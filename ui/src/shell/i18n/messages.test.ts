import { describe, expect, it } from 'vitest';
import { expectedSections, fixedTexts } from './fixedTexts.fixture';
import { messages } from './messages';
import type { MessageTree } from './types';

function flatten(tree: MessageTree, prefix = ''): [string, unknown][] {
  return Object.entries(tree).flatMap(([name, node]) =>
    typeof node === 'object' && node !== null
      ? flatten(node, `${prefix}${name}.`)
      : [[`${prefix}${name}`, node] as [string, unknown]],
  );
}

const zh = flatten(messages['zh-CN']);
const en = flatten(messages.en);
const expectedKeys = expectedSections.flatMap(([section, , rest]) =>
  rest.split(', ').map((name) => `${section}.${name}`),
);

function placeholders(text: string): string[] {
  return [...new Set([...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1] ?? ''))].sort();
}

describe('message tables', () => {
  it('list the tables zh-CN then en', () => {
    expect(Object.keys(messages)).toEqual(['zh-CN', 'en']);
  });

  it('hold the same 408 keys in both languages, in the documented sections and order', () => {
    expect(expectedKeys).toHaveLength(408);
    for (const [section, count, rest] of expectedSections) {
      expect(rest.split(', '), section).toHaveLength(count);
    }
    expect(zh.map(([key]) => key)).toEqual(expectedKeys);
    expect(en.map(([key]) => key)).toEqual(expectedKeys);
    expect(Object.keys(messages.en)).toEqual(expectedSections.map(([section]) => section));
  });

  it('give every key a real text in both languages', () => {
    for (const [key, text] of [...zh, ...en]) {
      expect(typeof text, key).toBe('string');
      expect((text as string).trim(), key).not.toBe('');
      expect(text, key).not.toBe(key);
    }
  });

  it('use the same placeholders in both languages of a row', () => {
    const english = new Map(en);
    for (const [key, text] of zh) {
      expect(placeholders(english.get(key) as string), key).toEqual(placeholders(text as string));
    }
  });

  it('carry the fixed texts word for word', () => {
    const chinese = new Map(zh);
    const english = new Map(en);
    const keys = Object.keys(fixedTexts);
    expect(keys.filter((key) => !chinese.has(key))).toEqual([]);
    for (const key of keys) {
      const fixed = fixedTexts[key]!;
      if (fixed.en !== undefined) expect(english.get(key), key).toBe(fixed.en);
      if (fixed.zh !== undefined) expect(chinese.get(key), key).toBe(fixed.zh);
    }
  });
});
