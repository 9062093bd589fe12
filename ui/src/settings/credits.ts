// The supporters list: normalising the list file, tiers, avatars, search and the fetch.
// Names and plans are plain text everywhere; nothing here builds markup.

import packedList from './credits/sponsors.json';
import { AVATAR_BASE_URL, CREDITS_LIST_URL } from './projectInfo';

export type CreditTier = 'supporter' | 'patron' | 'guardian' | 'contributor';

export interface CreditEntry {
  name: string;
  plan?: string;
  avatar?: string;
  avatarUrl?: string;
  avatarRemoteUrl?: string;
}

/** A packed avatar image: its file name and the address the page build gave it. */
export interface PackedAvatar {
  fileName: string;
  url: string;
}

const TIERS: Record<string, CreditTier> = {
  supporter: 'supporter',
  'quillora 支持者': 'supporter',
  'quillora supporter': 'supporter',
  支持者: 'supporter',
  patron: 'patron',
  同行者: 'patron',
  guardian: 'guardian',
  守护者: 'guardian',
  contributor: 'contributor',
  共创者: 'contributor',
  'co-creator': 'contributor',
};

const TIER_KEYS: Record<CreditTier, string> = {
  supporter: 'settings.creditsRoll.planSupporter',
  patron: 'settings.creditsRoll.planPatron',
  guardian: 'settings.creditsRoll.planGuardian',
  contributor: 'settings.creditsRoll.planContributor',
};

export function creditTier(plan: string | undefined): CreditTier | null {
  if (plan === undefined) return null;
  return TIERS[plan.toLowerCase()] ?? null;
}

/** The label shown for a plan: the tier's text, or the plan itself outside the table. */
export function planLabel(
  plan: string | undefined,
  t: (key: string) => string,
): string | undefined {
  if (plan === undefined) return undefined;
  const tier = creditTier(plan);
  return tier ? t(TIER_KEYS[tier]) : plan;
}

/** The style of a plan: its tier, a supporter's for plans outside the table. */
export function planStyle(plan: string | undefined): CreditTier | null {
  if (plan === undefined) return null;
  return creditTier(plan) ?? 'supporter';
}

// Packed avatar images, keyed by file name without extension in lower case.
const packedAvatarModules = import.meta.glob('./credits/avatars/*.{png,jpg,jpeg,webp,svg}', {
  eager: true,
  import: 'default',
}) as Record<string, string>;

export function packedAvatars(): Map<string, PackedAvatar> {
  const table = new Map<string, PackedAvatar>();
  for (const [path, url] of Object.entries(packedAvatarModules)) {
    const fileName = path.slice(path.lastIndexOf('/') + 1);
    table.set(stripExtension(fileName).toLowerCase(), { fileName, url });
  }
  return table;
}

function stripExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** A reference that may be followed: https, or no scheme at all (and not "//"). */
export function acceptAvatarReference(value: unknown): string | undefined {
  if (typeof value !== 'string') return undefined;
  const reference = value.trim();
  if (reference === '' || reference.startsWith('//')) return undefined;
  if (/^https:\/\//i.test(reference)) return reference;
  if (/^[a-z][a-z0-9+.-]*:/i.test(reference)) return undefined;
  return reference;
}

function isBareFileName(reference: string): boolean {
  return (
    !/[/\\]/.test(reference) &&
    !reference.startsWith('.') &&
    !reference.includes('..') &&
    stripExtension(reference) !== reference
  );
}

interface AvatarChoice {
  avatarUrl?: string;
  remoteFile?: string;
}

function resolveAvatar(
  name: string,
  reference: string | undefined,
  packed: Map<string, PackedAvatar>,
): AvatarChoice {
  const byName = packed.get(name.toLowerCase());
  if (reference === undefined) {
    return byName ? { avatarUrl: byName.url, remoteFile: byName.fileName } : {};
  }
  if (/^https:\/\//i.test(reference)) return { avatarUrl: reference };
  const lower = reference.toLowerCase();
  const trimmed = stripExtension(lower.replace(/^\.?\//, ''));
  const lastPart = stripExtension(lower.slice(lower.lastIndexOf('/') + 1));
  const found = packed.get(lower) ?? packed.get(trimmed) ?? packed.get(lastPart);
  const bare = isBareFileName(reference) ? reference : undefined;
  if (found) return { avatarUrl: found.url, remoteFile: bare ?? found.fileName };
  if (reference.includes('/')) return { avatarUrl: '/' + reference.replace(/^\.\//, '') };
  if (bare !== undefined) return { avatarUrl: byName?.url, remoteFile: bare };
  return {};
}

/** The list file's entries as the footer shows them; anything malformed gives []. */
export function normalizeCreditsList(
  data: unknown,
  packed: Map<string, PackedAvatar> = packedAvatars(),
  loadTime: number = PAGE_LOAD_TIME,
): CreditEntry[] {
  if (typeof data !== 'object' || data === null || Array.isArray(data)) return [];
  const sponsors = (data as { sponsors?: unknown }).sponsors;
  if (!Array.isArray(sponsors)) return [];
  const entries: CreditEntry[] = [];
  for (const item of sponsors) {
    if (typeof item !== 'object' || item === null || Array.isArray(item)) continue;
    const record = item as Record<string, unknown>;
    const name = typeof record.name === 'string' ? record.name.trim() : '';
    if (name === '') continue;
    const entry: CreditEntry = { name };
    if (typeof record.plan === 'string') entry.plan = record.plan.trim();
    const reference = acceptAvatarReference(record.avatar);
    if (reference !== undefined) entry.avatar = reference;
    const choice = resolveAvatar(name, reference, packed);
    if (choice.avatarUrl !== undefined) entry.avatarUrl = choice.avatarUrl;
    if (choice.remoteFile !== undefined) {
      entry.avatarRemoteUrl = `${AVATAR_BASE_URL}${encodeURIComponent(choice.remoteFile)}?v=${loadTime}`;
    }
    entries.push(entry);
  }
  return entries;
}

export const PAGE_LOAD_TIME = Date.now();

/** The avatar's text when no image shows. */
export function avatarInitials(name: string): string {
  const trimmed = name.trim();
  if (/^[A-Za-z0-9]{2}$/.test(trimmed)) return trimmed;
  const first = [...trimmed][0];
  return first ?? '?';
}

/** The avatar gradient's first hue; the gradient runs to 42 degrees past it. */
export function avatarHue(name: string): number {
  let hue = 0;
  for (const char of name) hue = (hue * 31 + (char.codePointAt(0) ?? 0)) % 360;
  return hue;
}

export function isLatinName(name: string): boolean {
  return /^[\x20-\x7e]+$/.test(name);
}

export function normalizeQuery(text: string): string {
  return text.normalize('NFKC').toLowerCase().trim();
}

export function matchesQuery(entry: CreditEntry, query: string, label?: string): boolean {
  const wanted = normalizeQuery(query);
  if (wanted === '') return true;
  return (
    normalizeQuery(entry.name).includes(wanted) ||
    (label !== undefined && normalizeQuery(label).includes(wanted))
  );
}

/** The name cut around the first match, for a highlight drawn as text. */
export function highlightParts(
  name: string,
  query: string,
): { before: string; match: string; after: string } | null {
  const wanted = normalizeQuery(query);
  const lower = name.toLowerCase();
  if (wanted === '' || lower.length !== name.length) return null;
  const at = lower.indexOf(wanted);
  if (at < 0) return null;
  return {
    before: name.slice(0, at),
    match: name.slice(at, at + wanted.length),
    after: name.slice(at + wanted.length),
  };
}

const FETCH_TIMEOUT_MS = 8000;

/** The list from the repository; fails on a bad reply or an empty list. */
export async function loadCreditsList(fetcher: typeof fetch = fetch): Promise<CreditEntry[]> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), FETCH_TIMEOUT_MS);
  try {
    const response = await fetcher(CREDITS_LIST_URL, {
      cache: 'no-store',
      headers: { Accept: 'application/json' },
      signal: controller.signal,
    });
    if (!response.ok) throw new Error(`sponsors fetch HTTP ${response.status}`);
    const entries = normalizeCreditsList(await response.json());
    if (entries.length === 0) throw new Error('sponsors fetch returned an empty list');
    return entries;
  } finally {
    clearTimeout(timer);
  }
}

export const PACKED_CREDITS: CreditEntry[] = normalizeCreditsList(packedList);

let shared: Promise<CreditEntry[]> | null = null;

/** The list for the life of the page: fetched once, the packed copy when that fails. */
export function getCreditsList(): Promise<CreditEntry[]> {
  shared ??= loadCreditsList().catch((error: unknown) => {
    console.warn('[sponsors] remote fetch failed, using bundled list', error);
    return PACKED_CREDITS;
  });
  return shared;
}
