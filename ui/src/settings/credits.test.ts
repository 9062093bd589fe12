import { describe, expect, it } from 'vitest';
import {
  acceptAvatarReference,
  avatarInitials,
  creditTier,
  highlightParts,
  matchesQuery,
  normalizeCreditsList,
  type PackedAvatar,
} from './credits';

const packed = new Map<string, PackedAvatar>([
  ['alice', { fileName: 'alice.png', url: '/assets/alice-1a2b.png' }],
  ['bob', { fileName: 'Bob.webp', url: '/assets/bob-3c4d.webp' }],
]);
const BASE = 'https://raw.githubusercontent.com/quillora/quillora/main/community/avatars/';

describe('the list file', () => {
  it.each([[null], [[]], ['text'], [{ sponsors: 'x' }], [{}]])('%j gives no entries', (data) => {
    expect(normalizeCreditsList(data, packed, 1)).toEqual([]);
  });

  it('keeps trimmed names, drops entries without one, and resolves avatars', () => {
    const list = normalizeCreditsList(
      {
        sponsors: [
          { name: '  Alice ', plan: ' Patron ' },
          { name: '   ' },
          'Mallory',
          { name: 'Carol', avatar: 'https://example.org/c.png' },
          { name: 'Dave', avatar: 'http://example.org/d.png' },
          { name: 'Erin', avatar: '//example.org/e.png' },
          { name: 'Frank', avatar: './img/frank.png' },
          { name: 'Grace', avatar: 'avatars/BOB.webp' },
          { name: 'Alice', avatar: 'alice-new.png' },
        ],
      },
      packed,
      7,
    );
    expect(list).toEqual([
      {
        name: 'Alice',
        plan: 'Patron',
        avatarUrl: '/assets/alice-1a2b.png',
        avatarRemoteUrl: `${BASE}alice.png?v=7`,
      },
      {
        name: 'Carol',
        avatar: 'https://example.org/c.png',
        avatarUrl: 'https://example.org/c.png',
      },
      { name: 'Dave' },
      { name: 'Erin' },
      { name: 'Frank', avatar: './img/frank.png', avatarUrl: '/img/frank.png' },
      {
        name: 'Grace',
        avatar: 'avatars/BOB.webp',
        avatarUrl: '/assets/bob-3c4d.webp',
        avatarRemoteUrl: `${BASE}Bob.webp?v=7`,
      },
      {
        name: 'Alice',
        avatar: 'alice-new.png',
        avatarUrl: '/assets/alice-1a2b.png',
        avatarRemoteUrl: `${BASE}alice-new.png?v=7`,
      },
    ]);
  });

  it.each([
    ['https://a.b/c.png', 'https://a.b/c.png'],
    ['HTTPS://a.b/c.png', 'HTTPS://a.b/c.png'],
    ['javascript:alert(1)', undefined],
    ['data:image/png;base64,AA', undefined],
    ['//a.b/c.png', undefined],
    [' face.png ', 'face.png'],
  ])('avatar reference %j is %j', (reference, accepted) => {
    expect(acceptAvatarReference(reference)).toBe(accepted);
  });
});

describe('tiers, initials and search', () => {
  it.each([
    ['GUARDIAN', 'guardian'],
    ['Co-Creator', 'contributor'],
    ['Quillora Supporter', 'supporter'],
    ['守护者', 'guardian'],
    ['Gold', null],
  ])('plan %j is tier %j', (plan, tier) => {
    expect(creditTier(plan)).toBe(tier);
  });

  it.each([
    ['AB', 'AB'],
    ['a1', 'a1'],
    ['Alice', 'A'],
    ['张三', '张'],
    ['  ', '?'],
  ])('initials of %j: %j', (name, initials) => {
    expect(avatarInitials(name)).toBe(initials);
  });

  it('a full-width query finds the ASCII name, and the highlight is cut as text', () => {
    expect(matchesQuery({ name: 'Alice' }, 'ＡＬＩ')).toBe(true);
    expect(matchesQuery({ name: 'Alice' }, 'bob')).toBe(false);
    expect(matchesQuery({ name: 'Zed', plan: 'patron' }, 'patr', 'Patron')).toBe(true);
    expect(highlightParts('<b>Alice</b>', 'ali')).toEqual({
      before: '<b>',
      match: 'Ali',
      after: 'ce</b>',
    });
    expect(highlightParts('İx', 'x')).toBeNull(); // lower-casing changes its length
  });
});
