// Keeps the overlay's two full-window canvases sized to the viewport within a pixel budget,
// and decides when the layout counts as ready: only once the viewport has held still for a
// few frames, since the core resizes and moves the window around every drawing entry.
import { acceptStableSample, type StableState } from '../shared/stableSample';

export const CANVAS_PIXEL_BUDGET = 9_000_000;
const SETTLE_DELAY_MS = 100;
const FRAME_TIMEOUT_MS = 32;
const MAX_SAMPLES = 16;
const NEEDED_STABLE = 3;
const STALE_SAMPLES = 3;

export interface ViewportSample {
  width: number;
  height: number;
  dpr: number;
}

export interface CanvasSize {
  bitmapWidth: number;
  bitmapHeight: number;
  cssWidth: number;
  cssHeight: number;
}

/** The part of a canvas element the settler sizes. */
export interface SizedCanvas {
  width: number;
  height: number;
  style: { width: string; height: string };
}

const knownRatio = (dpr: number): number => (Number.isFinite(dpr) && dpr > 0 ? dpr : 1);

/** The bitmap density actually used: the device ratio, lowered until a canvas fits the budget. */
export function effectiveDpr(width: number, height: number, dpr: number): number {
  const r = knownRatio(dpr);
  if (width * r * (height * r) <= CANVAS_PIXEL_BUDGET) return r;
  return Math.max(1, Math.sqrt(CANVAS_PIXEL_BUDGET / (width * height)));
}

export function canvasSize(viewport: ViewportSample): CanvasSize | null {
  const { width, height } = viewport;
  if (!(width > 0) || !(height > 0)) return null;
  const ratio = effectiveDpr(width, height, viewport.dpr);
  return {
    bitmapWidth: Math.round(width * ratio),
    bitmapHeight: Math.round(height * ratio),
    cssWidth: width,
    cssHeight: height,
  };
}

export function viewportKey(viewport: ViewportSample): string {
  return `${viewport.width}x${viewport.height}@${knownRatio(viewport.dpr)}`;
}

function hasSize(canvas: SizedCanvas, size: CanvasSize): boolean {
  return (
    canvas.width === size.bitmapWidth &&
    canvas.height === size.bitmapHeight &&
    canvas.style.width === `${size.cssWidth}px` &&
    canvas.style.height === `${size.cssHeight}px`
  );
}

export interface ResolutionWatch {
  stop(): void;
}

export interface LayoutHost {
  viewport(): ViewportSample;
  canvases(): readonly (SizedCanvas | null | undefined)[];
  redrawAll(): void;
  /** Resolves at the next animation frame. */
  nextFrame(): Promise<void>;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** Calls back once when the display resolution leaves `dpr`. */
  watchResolution(dpr: number, onChange: () => void): ResolutionWatch | null;
  /** In drawing mode and not click-through: a press may still go ahead. */
  pressAllowed(): boolean;
  /** The buttons held now, as a pointer event's `buttons` mask. */
  buttonsHeld(): number;
  /** The press was refused after waiting: forget the pointer-held and press state. */
  onPressRefused(): void;
}

export class LayoutSettler {
  private requests = 0;
  private loop: Promise<void> | null = null;
  private staleKey: string | null = null;
  private settleTimer: unknown = null;
  private resolution: ResolutionWatch | null = null;
  private disposed = false;

  /** `ready.layoutReady` is the page's flag, so that the page and the settler share it. */
  constructor(
    private readonly host: LayoutHost,
    private readonly ready: { layoutReady: boolean } = { layoutReady: false },
  ) {}

  get layoutReady(): boolean {
    return this.ready.layoutReady;
  }

  set layoutReady(value: boolean) {
    this.ready.layoutReady = value;
  }

  /** Remembered when the overlay hides, so that the old size is not taken as steady at once. */
  rememberViewport(): void {
    const viewport = this.host.viewport();
    if (viewport.width > 0 && viewport.height > 0) this.staleKey = viewportKey(viewport);
  }

  resizeCanvases(): void {
    const size = canvasSize(this.host.viewport());
    if (!size) return;
    let changed = false;
    for (const canvas of this.host.canvases()) {
      if (!canvas) continue;
      if (hasSize(canvas, size)) continue;
      // A bitmap write clears the canvas even when the value is unchanged: write only changes.
      if (canvas.width !== size.bitmapWidth) canvas.width = size.bitmapWidth;
      if (canvas.height !== size.bitmapHeight) canvas.height = size.bitmapHeight;
      canvas.style.width = `${size.cssWidth}px`;
      canvas.style.height = `${size.cssHeight}px`;
      changed = true;
    }
    if (changed) this.host.redrawAll();
  }

  canvasesMatch(): boolean {
    const size = canvasSize(this.host.viewport());
    const canvases = this.host.canvases();
    if (!size || canvases.length === 0) return false;
    return canvases.every((canvas) => !!canvas && hasSize(canvas, size));
  }

  /** One frame: the next animation frame, or 32 ms when frames are not coming. */
  private frame(): Promise<void> {
    return new Promise((resolve) => {
      let done = false;
      const finish = () => {
        if (done) return;
        done = true;
        this.host.clearTimeout(timer);
        resolve();
      };
      const timer = this.host.setTimeout(finish, FRAME_TIMEOUT_MS);
      void this.host.nextFrame().then(finish);
    });
  }

  private async waitForSteadyViewport(): Promise<boolean> {
    let state: StableState = { last: '', stable: 0 };
    for (let sampleIndex = 0; sampleIndex < MAX_SAMPLES; sampleIndex++) {
      await this.frame();
      if (this.disposed) return false;
      const viewport = this.host.viewport();
      if (!(viewport.width > 0)) {
        state = { last: '', stable: 0 };
        continue;
      }
      const key = viewportKey(viewport);
      const verdict = acceptStableSample(key, state, {
        neededStable: NEEDED_STABLE,
        staleKey: this.staleKey,
        sampleIndex,
        allowStaleAfterSamples: STALE_SAMPLES,
      });
      if (this.staleKey !== null && key !== this.staleKey) this.staleKey = null;
      state = verdict;
      if (verdict.accepted) return true;
    }
    return false;
  }

  private async runLoop(): Promise<void> {
    let retries = 0;
    while (!this.disposed) {
      const request = this.requests;
      const accepted = await this.waitForSteadyViewport();
      if (this.requests !== request || this.disposed) continue;
      this.resizeCanvases();
      await this.frame();
      await this.frame();
      if (this.requests !== request || this.disposed) continue;
      this.resizeCanvases();
      this.watchResolution();
      if (!accepted && !this.canvasesMatch() && retries === 0) {
        retries++;
        continue;
      }
      this.layoutReady = true;
      return;
    }
  }

  /** Resolves once the layout is ready (or the page has gone). */
  async settleLayout(): Promise<void> {
    if (this.disposed) return;
    this.layoutReady = false;
    this.requests++;
    this.loop ??= this.runLoop().finally(() => {
      this.loop = null;
    });
    await this.loop;
    if (!this.layoutReady && !this.disposed) await this.settleLayout();
  }

  /** A settle 100 ms after the last call; resize events come in bursts. */
  scheduleSettle(): void {
    if (this.disposed) return;
    if (this.settleTimer !== null) this.host.clearTimeout(this.settleTimer);
    this.settleTimer = this.host.setTimeout(() => {
      this.settleTimer = null;
      void this.settleLayout();
    }, SETTLE_DELAY_MS);
  }

  /** Every press waits here; false when it must not go ahead any more. */
  async ensureReadyForPress(buttonMask: number): Promise<boolean> {
    if (this.layoutReady) return true;
    await this.settleLayout();
    if (!this.host.pressAllowed()) return false;
    if ((this.host.buttonsHeld() & buttonMask) === 0) {
      this.host.onPressRefused();
      return false;
    }
    return true;
  }

  /** Re-arms the resolution watch at the current device ratio. */
  watchResolution(): void {
    this.resolution?.stop();
    this.resolution = this.host.watchResolution(knownRatio(this.host.viewport().dpr), () => {
      this.scheduleSettle();
      this.watchResolution();
    });
  }

  cancelSettleTimer(): void {
    if (this.settleTimer !== null) this.host.clearTimeout(this.settleTimer);
    this.settleTimer = null;
  }

  stopWatchingResolution(): void {
    this.resolution?.stop();
    this.resolution = null;
  }

  dispose(): void {
    this.disposed = true;
    this.cancelSettleTimer();
    this.stopWatchingResolution();
  }
}
