// The drawing flow shared by every drawing tool: start on press, samples on move, commit on
// release. Tools whose records never enter the committed list (laser, eraser) plug in here.
import {
  eraserDrawnWidth,
  highlighterDrawnWidth,
  isDashCapable,
  normalizeFill,
  widthFamilyOf,
  type DashStyle,
  type LineWidths,
  type ToolId,
} from '../../shared/toolModel';
import { refreshBounds } from './geometry';
import {
  DEFAULT_COLOR,
  ERASER_COLOR,
  HIGHLIGHTER_OPACITY,
  normalizePressure,
  type DrawingAction,
  type InkPoint,
  type StrokeAction,
} from './model';
import { applyShapeSample } from './shapes';
import { HoldToStraighten, isStraightEnough, straightLine } from './straighten';
import type { Viewport } from './seams';

/** A pointer sample: a pointer event or a plain point. */
export interface SampleInput {
  x?: number;
  y?: number;
  clientX?: number;
  clientY?: number;
  pressure?: number;
  pointerType?: string;
  timeStamp?: number;
}

export interface StyleState {
  tool: ToolId;
  color: string;
  lineWidths: LineWidths;
  dash: DashStyle;
  fill: number;
  fillMode: 'color' | 'mosaic';
  borderless: boolean;
  angleSnapStep: number;
  reverseArrow: boolean;
  eraserMode: string;
}

/** How a tool that keeps its records outside the committed list takes part in a stroke. */
export interface StrokeToolHooks {
  start?(record: DrawingAction): void;
  samplesKept?(record: DrawingAction, kept: readonly InkPoint[]): void;
  /** Takes the finished record; without hooks it is dropped. */
  end?(record: DrawingAction): void;
  cancel?(record: DrawingAction): void;
}

export interface StrokeHost {
  style: StyleState;
  now(): number;
  viewport(): Viewport;
  tools: { laser?: StrokeToolHooks; eraser?: StrokeToolHooks };
  onStart(record: DrawingAction): void;
  onSamples(record: DrawingAction, keptAny: boolean): void;
  onCommit(record: DrawingAction): void;
  onEnd(record: DrawingAction | null): void;
  onLocked(record: StrokeAction): void;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(h: unknown): void;
}

export const INK_MIN_DIST_SQ = 0.25;

/** Stroke-eraser sample spacing: coarser on large screens, in device px. */
export function strokeEraserMinDistSq(w: number, h: number, dpr: number): number {
  const d = dpr > 0 ? dpr : 1;
  const a = (w * h) / (1440 * 900);
  const base = a > 1.5 ? 4 * Math.min(a, 2) : 4;
  return base / (d * d);
}

export function drawnWidth(tool: string, widths: LineWidths): number {
  const w = widths[widthFamilyOf(tool)];
  if (tool === 'highlighter') return highlighterDrawnWidth(w);
  if (tool === 'eraser') return eraserDrawnWidth(w);
  return w;
}

function sampleXY(s: SampleInput): { x: number; y: number } {
  return { x: s.x ?? s.clientX ?? 0, y: s.y ?? s.clientY ?? 0 };
}

/** A new record from the current style and the first sample. */
export function newRecord(style: StyleState, sample: SampleInput, now: number): DrawingAction {
  const tool = style.tool as DrawingAction['tool'];
  const { x, y } = sampleXY(sample);
  const first: InkPoint =
    tool === 'laser' ? { x, y, t: now } : { x, y, pressure: normalizePressure(sample.pressure) };
  if ((tool === 'pen' || tool === 'highlighter') && typeof sample.timeStamp === 'number') {
    first.t = sample.timeStamp;
  }
  const rec = {
    tool,
    color: tool === 'eraser' ? ERASER_COLOR : style.color || DEFAULT_COLOR,
    lineWidth: drawnWidth(tool, style.lineWidths),
    opacity: tool === 'highlighter' ? HIGHLIGHTER_OPACITY : 1,
    points: [first],
    pointerType: sample.pointerType || 'mouse',
  } as DrawingAction;
  if (isDashCapable(tool) && style.dash !== 'solid') {
    (rec as { dashStyle?: DashStyle }).dashStyle = style.dash;
  }
  if (rec.tool === 'rect' || rec.tool === 'ellipse') {
    const level = normalizeFill(style.fill);
    if (level > 0) {
      rec.fill = level as 0.25 | 0.5 | 0.75 | 1;
      if (style.fillMode === 'mosaic') rec.fillMode = 'mosaic';
      if (style.borderless) rec.borderless = true;
    }
  }
  return rec;
}

export class StrokeController {
  isDrawing = false;
  live: DrawingAction | null = null;
  private start: { x: number; y: number } | null = null;
  private reversedArrow = false;
  private readonly hold: HoldToStraighten;
  private eraserDist = { w: -1, h: -1, d: -1, value: 4 };

  constructor(private readonly host: StrokeHost) {
    this.hold = new HoldToStraighten(
      {
        setTimeout: host.setTimeout,
        clearTimeout: host.clearTimeout,
        requestFrame: () => null,
        cancelFrame: () => undefined,
      },
      () => this.onHold(),
    );
  }

  get locked(): boolean {
    return this.hold.locked;
  }

  minDistSq(rec: DrawingAction): number {
    if (rec.tool !== 'eraser') return INK_MIN_DIST_SQ;
    if (this.host.style.eraserMode === 'object') return 0;
    return this.strokeEraserThreshold();
  }

  strokeEraserThreshold(): number {
    const v = this.host.viewport();
    const c = this.eraserDist;
    if (v.width !== c.w || v.height !== c.h || v.dpr !== c.d) {
      this.eraserDist = {
        w: v.width,
        h: v.height,
        d: v.dpr,
        value: strokeEraserMinDistSq(v.width, v.height, v.dpr),
      };
    }
    return this.eraserDist.value;
  }

  startDraw(sample: SampleInput): void {
    const tool = this.host.style.tool;
    if (tool === 'text' || tool === 'stamp' || tool === 'select') return;
    this.isDrawing = true;
    this.hold.reset();
    this.start = sampleXY(sample);
    this.reversedArrow = tool === 'arrow' && this.host.style.reverseArrow;
    const rec = newRecord(this.host.style, sample, this.host.now());
    this.live = rec;
    this.host.onStart(rec);
    if (rec.tool === 'laser') this.host.tools.laser?.start?.(rec);
    if (rec.tool === 'eraser') this.host.tools.eraser?.start?.(rec);
    if (rec.tool === 'pen' || rec.tool === 'highlighter')
      this.hold.start(rec.points[0] as InkPoint);
  }

  draw(sample: SampleInput, constrain = false): void {
    this.drawBatch([sample], constrain);
  }

  drawBatch(samples: readonly SampleInput[], constrain = false): void {
    const rec = this.live;
    if (!this.isDrawing || !rec || samples.length === 0) return;
    const freehand =
      (rec.tool === 'pen' ||
        rec.tool === 'highlighter' ||
        rec.tool === 'laser' ||
        rec.tool === 'eraser') &&
      !this.hold.locked;
    if (!freehand) {
      const q = sampleXY(samples[samples.length - 1] as SampleInput);
      applyShapeSample(
        rec,
        q,
        constrain,
        {
          start: this.start ?? (rec.points[0] as InkPoint),
          reversedArrow: this.reversedArrow,
          angleSnapStep: this.host.style.angleSnapStep,
        },
        this.hold.locked,
      );
      this.host.onSamples(rec, true);
      return;
    }
    const threshold = this.minDistSq(rec);
    const kept: InkPoint[] = [];
    for (const s of samples) {
      const { x, y } = sampleXY(s);
      const last = rec.points[rec.points.length - 1] as InkPoint;
      const dx = x - last.x;
      const dy = y - last.y;
      if (dx * dx + dy * dy < threshold) continue;
      let p: InkPoint;
      if (rec.tool === 'laser') p = { x, y, t: this.host.now() };
      else if (rec.tool === 'eraser') p = { x, y };
      else {
        p = { x, y, pressure: normalizePressure(s.pressure) };
        if (typeof s.timeStamp === 'number') p.t = s.timeStamp;
      }
      rec.points.push(p);
      kept.push(p);
      if (rec.tool === 'pen' || rec.tool === 'highlighter') this.hold.sample(p);
    }
    if (kept.length) {
      if (rec.tool === 'laser') this.host.tools.laser?.samplesKept?.(rec, kept);
      if (rec.tool === 'eraser') this.host.tools.eraser?.samplesKept?.(rec, kept);
    }
    this.host.onSamples(rec, kept.length > 0);
  }

  private onHold(): void {
    const rec = this.live;
    if (!this.isDrawing || !rec || this.hold.locked) return;
    if (rec.tool !== 'pen' && rec.tool !== 'highlighter') return;
    if (!isStraightEnough(rec.points)) return;
    rec.points = straightLine(rec.points);
    rec.lockedLine = true;
    this.hold.locked = true;
    this.hold.cancelTimer();
    this.host.onLocked(rec);
  }

  endDraw(): void {
    const rec = this.live;
    if (!this.isDrawing) return;
    this.isDrawing = false;
    this.hold.reset();
    this.start = null;
    this.live = null;
    if (!rec) {
      this.host.onEnd(null);
      return;
    }
    if (rec.tool !== 'laser') refreshBounds(rec);
    if (rec.tool === 'laser') this.host.tools.laser?.end?.(rec);
    else if (rec.tool === 'eraser') this.host.tools.eraser?.end?.(rec);
    else this.host.onCommit(rec);
    this.host.onEnd(rec);
  }

  cancelDraw(): void {
    const rec = this.live;
    this.isDrawing = false;
    this.hold.reset();
    this.start = null;
    this.live = null;
    if (rec?.tool === 'laser') this.host.tools.laser?.cancel?.(rec);
    if (rec?.tool === 'eraser') this.host.tools.eraser?.cancel?.(rec);
    this.host.onEnd(null);
  }

  destroy(): void {
    this.hold.reset();
  }
}
