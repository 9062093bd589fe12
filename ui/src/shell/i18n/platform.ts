/** A 1 x 1 transparent GIF, with "none" for engines that refuse image cursors. */
export const transparentCursor =
  "url('data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7'), none";

export function isMacPlatform(): boolean {
  if (typeof navigator === 'undefined') return false;
  const platform = navigator.platform ?? '';
  const userAgent = navigator.userAgent ?? '';
  return /mac|iphone|ipad|ipod/i.test(platform) || /mac os/i.test(userAgent);
}

// Only the Mac web view keeps showing the system cursor over a page that asks for
// none, so elsewhere the page's own cursor styles are left alone.
export function setCursorHidden(hidden: boolean): void {
  if (!isMacPlatform() || typeof document === 'undefined') return;
  const value = hidden ? transparentCursor : '';
  document.documentElement.style.cursor = value;
  if (document.body) document.body.style.cursor = value;
}
