// Every window loads the same page; the URL fragment names which one it is.

export type PageName = 'overlay' | 'toolbar' | 'settings' | 'pin';

/** The page for a URL fragment (with its leading "#"); anything unknown is the overlay. */
export function pageFromHash(hash: string): PageName {
  if (hash.startsWith('#settings')) return 'settings';
  if (hash.startsWith('#toolbar')) return 'toolbar';
  if (hash.startsWith('#pin')) return 'pin';
  return 'overlay';
}
