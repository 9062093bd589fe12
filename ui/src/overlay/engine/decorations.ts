// Selection decorations on the live layer: outlines, handles, marquee, lasso and glow halos.
import { fillOf } from '../../shared/toolModel';
import {
  actionBounds,
  actionRotation,
  boxToBounds,
  centerOf,
  editBox,
  rotateAbout,
  type Pt,
} from './geometry';
import type { Bounds, Box, DrawingAction, ReadonlyAction } from './model';
import { drawBitmap, renderAction, type RenderEnv } from './render';
import type { Bitmap, BitmapFactory, Ctx2D } from './seams';

const blue = (alpha: number) => `rgba(0, 122, 255, ${alpha})`;
const BOXED_TOOLS = new Set(['rect', 'ellipse', 'text', 'stamp', 'pen', 'highlighter']);

export interface Handle {
  kind: 'rotate' | 'bend' | 'square';
  x: number;
  y: number;
}

export interface HandleSet {
  /** From the top centre of the box to the rotate handle. */
  stem?: { from: Pt; to: Pt };
  handles: Handle[];
}

export interface GlowImage {
  bitmap: Bitmap;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface DecorationState {
  selected: readonly ReadonlyAction[];
  dragging: ReadonlySet<ReadonlyAction>;
  dragOffset: Pt;
  hovered: ReadonlyAction | null;
  groupReshape: boolean;
  groupBox: Box | null;
  handlesFor?: (action: ReadonlyAction) => HandleSet | null;
  groupHandles?: HandleSet | null;
  marqueeRect: Bounds | null;
  marqueeHits: readonly ReadonlyAction[];
  lassoPath: readonly Pt[] | null;
  lassoHits: readonly ReadonlyAction[];
  glowFor?: (action: ReadonlyAction) => GlowImage | null;
}

/** The outline polygon of a selected record: its rotated edit box, or its padded bounds. */
export function selectionOutline(a: ReadonlyAction): Pt[] {
  const box = BOXED_TOOLS.has(a.tool) ? editBox(a) : null;
  const b = box ? boxToBounds(box) : actionBounds(a);
  const corners = [
    { x: b.x1, y: b.y1 },
    { x: b.x2, y: b.y1 },
    { x: b.x2, y: b.y2 },
    { x: b.x1, y: b.y2 },
  ];
  if (!box) return corners;
  const c = a.tool === 'stamp' ? (a.points[0] as Pt) : centerOf(b);
  return corners.map((p) => rotateAbout(p, c, actionRotation(a)));
}

function strokePolygon(ctx: Ctx2D, pts: readonly Pt[], dx = 0, dy = 0): void {
  ctx.beginPath();
  pts.forEach((p, i) =>
    i === 0 ? ctx.moveTo(p.x + dx, p.y + dy) : ctx.lineTo(p.x + dx, p.y + dy),
  );
  ctx.closePath();
  ctx.stroke();
}

function thinBox(ctx: Ctx2D, a: ReadonlyAction): void {
  ctx.save();
  ctx.setLineDash([4, 3]);
  ctx.lineWidth = 1;
  ctx.strokeStyle = blue(0.55);
  strokePolygon(ctx, selectionOutline(a));
  ctx.restore();
}

export function paintHandles(ctx: Ctx2D, set: HandleSet): void {
  ctx.save();
  ctx.setLineDash([]);
  ctx.lineWidth = 1;
  if (set.stem) {
    ctx.strokeStyle = blue(0.75);
    ctx.beginPath();
    ctx.moveTo(set.stem.from.x, set.stem.from.y);
    ctx.lineTo(set.stem.to.x, set.stem.to.y);
    ctx.stroke();
  }
  ctx.fillStyle = 'rgba(255, 255, 255, 0.95)';
  ctx.strokeStyle = blue(0.95);
  for (const h of set.handles) {
    ctx.beginPath();
    if (h.kind === 'square') ctx.rect(h.x - 4, h.y - 4, 8, 8);
    else ctx.arc(h.x, h.y, h.kind === 'rotate' ? 5.5 : 4.5, 0, Math.PI * 2);
    ctx.fill();
    ctx.stroke();
  }
  ctx.restore();
}

export function paintSelectionDecorations(ctx: Ctx2D, st: DecorationState): void {
  ctx.save();
  ctx.globalCompositeOperation = 'source-over';
  ctx.globalAlpha = 1;
  ctx.lineCap = 'butt';
  ctx.lineJoin = 'miter';
  const selected = new Set<ReadonlyAction>(st.selected);
  if (st.selected.length === 1) {
    const a = st.selected[0] as ReadonlyAction;
    const moved = st.dragging.has(a);
    ctx.save();
    ctx.lineWidth = 1.5;
    ctx.setLineDash([6, 4]);
    ctx.strokeStyle = blue(0.95);
    strokePolygon(
      ctx,
      selectionOutline(a),
      moved ? st.dragOffset.x : 0,
      moved ? st.dragOffset.y : 0,
    );
    ctx.restore();
    const handles = st.handlesFor?.(a);
    if (handles) paintHandles(ctx, handles);
  } else if (st.selected.length > 1) {
    if (st.hovered && selected.has(st.hovered) && !st.groupReshape) thinBox(ctx, st.hovered);
    if (st.groupBox) {
      const g = st.groupBox;
      ctx.save();
      ctx.lineWidth = 1.5;
      ctx.setLineDash([6, 4]);
      ctx.strokeStyle = blue(0.95);
      ctx.beginPath();
      ctx.rect(g.x0, g.y0, g.x1 - g.x0, g.y1 - g.y0);
      ctx.stroke();
      ctx.restore();
      if (st.groupHandles) paintHandles(ctx, st.groupHandles);
    }
  }
  if (st.marqueeRect) {
    const m = st.marqueeRect;
    const x = Math.min(m.x1, m.x2);
    const y = Math.min(m.y1, m.y2);
    const w = Math.abs(m.x2 - m.x1);
    const h = Math.abs(m.y2 - m.y1);
    ctx.save();
    ctx.setLineDash([4, 3]);
    ctx.fillStyle = blue(0.12);
    ctx.fillRect(x, y, w, h);
    for (const a of st.marqueeHits) if (!selected.has(a)) thinBox(ctx, a);
    ctx.strokeStyle = blue(0.85);
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.rect(x, y, w, h);
    ctx.stroke();
    ctx.restore();
  }
  for (const a of st.lassoHits) {
    if (selected.has(a)) continue;
    const glow = st.glowFor?.(a);
    if (glow) {
      drawBitmap(
        ctx,
        glow.bitmap.source,
        0,
        0,
        glow.bitmap.width,
        glow.bitmap.height,
        glow.x,
        glow.y,
        glow.width,
        glow.height,
      );
      continue;
    }
    const outline = selectionOutline(a);
    ctx.save();
    ctx.setLineDash([]);
    ctx.lineWidth = 4;
    ctx.strokeStyle = blue(0.14);
    strokePolygon(ctx, outline);
    ctx.lineWidth = 1;
    ctx.strokeStyle = blue(0.5);
    strokePolygon(ctx, outline);
    ctx.restore();
  }
  const lasso = st.lassoPath;
  if (lasso && lasso.length >= 2) {
    ctx.save();
    ctx.setLineDash([0.01, 9]);
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    ctx.lineWidth = 3.5;
    ctx.strokeStyle = blue(0.9);
    ctx.beginPath();
    lasso.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
    ctx.stroke();
    ctx.restore();
  }
  ctx.restore();
}

export const GLOW_PAD = 18;
export const GLOW_MAX_PIXELS = 8_000_000;
export const GLOW_BUDGET = 16_000_000;

export interface GlowBudget {
  used: number;
}

/** Size and scale of a record's glow, or null when it cannot or may not be made. */
export function glowPlan(
  b: Bounds,
  canvasScale: number,
  budget: GlowBudget,
): { W: number; H: number; s: number; pw: number; ph: number } | null {
  const bw = b.x2 - b.x1;
  const bh = b.y2 - b.y1;
  if (!(bw > 0) || !(bh > 0)) return null;
  const W = bw + GLOW_PAD * 2;
  const H = bh + GLOW_PAD * 2;
  const s = Math.min(canvasScale, 4096 / W, 4096 / H, Math.sqrt(GLOW_MAX_PIXELS / (W * H)));
  if (!Number.isFinite(s) || s < 0.15) return null;
  const pw = Math.max(1, Math.ceil(W * s));
  const ph = Math.max(1, Math.ceil(H * s));
  if (budget.used + pw * ph > GLOW_BUDGET) return null;
  return { W, H, s, pw, ph };
}

/** A blue halo around a white silhouette of the record, with the silhouette cut away. */
export function buildGlowImage(
  action: ReadonlyAction,
  canvasScale: number,
  budget: GlowBudget,
  bitmaps: BitmapFactory,
  env: RenderEnv,
): GlowImage | null {
  const b = actionBounds(action);
  const plan = glowPlan(b, canvasScale, budget);
  if (!plan) return null;
  const { W, H, s, pw, ph } = plan;
  const silhouette = bitmaps.create(pw, ph);
  const glow = bitmaps.create(pw, ph);
  if (!silhouette || !glow) {
    silhouette?.release();
    glow?.release();
    return null;
  }
  const white = { ...action, color: '#FFFFFF', opacity: 1 } as DrawingAction;
  if (fillOf(action) > 0 && (white.tool === 'rect' || white.tool === 'ellipse')) white.fill = 1;
  delete white.bbox;
  if (action.attachedErasers) white.bbox = action.bbox;
  const ox = b.x1 - GLOW_PAD;
  const oy = b.y1 - GLOW_PAD;
  silhouette.ctx.setTransform(s, 0, 0, s, -ox * s, -oy * s);
  renderAction(silhouette.ctx, white, { ...env, scale: s });
  const g = glow.ctx;
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.save();
  g.shadowColor = blue(1);
  g.shadowBlur = Math.max(1, 4.5 * s);
  drawBitmap(g, silhouette.source, 0, 0);
  g.shadowColor = blue(0.72);
  g.shadowBlur = Math.max(2, 14 * s);
  drawBitmap(g, silhouette.source, 0, 0);
  g.restore();
  g.globalCompositeOperation = 'destination-out';
  drawBitmap(g, silhouette.source, 0, 0);
  g.globalCompositeOperation = 'source-over';
  silhouette.release();
  budget.used += pw * ph;
  return { bitmap: glow, x: ox, y: oy, width: W, height: H };
}
