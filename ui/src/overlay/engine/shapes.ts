// How lines, arrows, rectangles, ellipses and locked lines follow the pointer.
import { snapAngle, type Pt } from './geometry';
import type { DrawingAction, InkPoint } from './model';

export interface ShapeGesture {
  /** Where the gesture began. */
  start: Pt;
  /** An arrow drawn backwards: its head sits where the gesture began. */
  reversedArrow: boolean;
  angleSnapStep: number;
}

/** Applies the last pointer sample of a move to a shape or a locked line. */
export function applyShapeSample(
  action: DrawingAction,
  q: Pt,
  constrain: boolean,
  g: ShapeGesture,
  lockedLine: boolean,
): void {
  const pts = action.points;
  const first = pts[0] as InkPoint;
  const tool = action.tool;
  if (tool === 'rect' || tool === 'ellipse') {
    const base = g.start;
    if (tool === 'ellipse' && constrain) {
      const d = Math.hypot(q.x - base.x, q.y - base.y);
      pts[0] = withPressure({ x: base.x - d, y: base.y - d }, first);
      pts[1] = { x: base.x + d, y: base.y + d };
      pts.length = 2;
      return;
    }
    pts[0] = withPressure({ x: base.x, y: base.y }, first);
    let end: Pt = { x: q.x, y: q.y };
    if (constrain && tool === 'rect') {
      const dx = q.x - base.x;
      const dy = q.y - base.y;
      const side = Math.max(Math.abs(dx), Math.abs(dy));
      end = { x: base.x + (dx < 0 ? -side : side), y: base.y + (dy < 0 ? -side : side) };
    }
    pts[1] = end;
    pts.length = 2;
    return;
  }
  const reversed = tool === 'arrow' && g.reversedArrow;
  const anchor = reversed ? g.start : first;
  let end: Pt = { x: q.x, y: q.y };
  if (constrain) end = snapAngle(anchor, end, g.angleSnapStep);
  if (reversed) {
    pts[0] = { x: end.x, y: end.y };
    pts[1] = { x: g.start.x, y: g.start.y };
    pts.length = 2;
    return;
  }
  const endPoint: InkPoint = { x: end.x, y: end.y };
  if (lockedLine && first.pressure !== undefined) endPoint.pressure = first.pressure;
  pts[1] = endPoint;
  pts.length = 2;
}

function withPressure(p: Pt, src: InkPoint): InkPoint {
  const out: InkPoint = { x: p.x, y: p.y };
  if (src.pressure !== undefined) out.pressure = src.pressure;
  return out;
}
