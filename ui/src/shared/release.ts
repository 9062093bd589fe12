// Pixels a page no longer shows are given back at once rather than when the garbage
// collector next runs: a canvas's backing store and an image's decoded frame can each be a
// whole screen.

/** Frees a canvas's bitmap; the element stays usable at size 0. */
export function releaseCanvas(canvas: { width: number; height: number } | null | undefined): void {
  if (!canvas) return;
  canvas.width = 0;
  canvas.height = 0;
}

/** Lets go of an image's picture. Without a source attribute no error event follows. */
export function releaseImage(image: HTMLImageElement | null | undefined): void {
  image?.removeAttribute('src');
}

/**
 * A template ref that releases the element it held once the element leaves the page (its
 * own unmount, or a new element in its place under a new key).
 */
export function releasingRef<T extends Element>(release: (element: T) => void) {
  let held: T | null = null;
  return (element: unknown) => {
    const next = element instanceof Element ? (element as T) : null;
    if (held && held !== next) release(held);
    held = next;
  };
}
