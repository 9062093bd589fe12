// Reshaping through handles: resize, rotate, move a line's ends or bend it, for one record or
// a group. Every update starts again from the state at the start, so rounding never adds up;
// a finished reshape that changed something is one undo step.
import { editBox, rotateAbout, snapAngle, snapRotationDelta, type Pt } from '../geometry';
import {
  copyPoint,
  DEFAULT_FONT_SIZE,
  DEFAULT_TEXT_WIDTH,
  type Box,
  type DrawingAction,
  type EraserAction,
  type InkPoint,
  type MoveItem,
  type ReadonlyAction,
  type Snapshot,
} from '../model';
import type { DrawingToolApi } from '../toolApi';
import {
  boxCentre,
  cornerOf,
  groupHandlesOf,
  handleSet,
  isLineLike,
  isReshapable,
  isTurnable,
  lineMiddle,
  oppositeCorner,
  pickHandle,
  recordHandles,
  ROTATE_GAP,
  stemStart,
  type HandleId,
  type ReshapeHandle,
} from './handles';
import type { MosaicTool } from './mosaic';
import { groupBoxOf, type HandleSource, type SelectionTool } from './selection';
import { differsFrom, mapPoints, restoreSnapshot, takeSnapshot } from './snapshot';

export const MIN_STRETCH = 0.02;

/** What an update starts from. */
interface Start {
  points: InkPoint[];
  erasers: readonly EraserAction[] | undefined;
  rotation: number | undefined;
  fontSize: number | undefined;
  textWidth: number | undefined;
  stretchX: number | undefined;
}

interface Single {
  kind: 'single';
  record: ReadonlyAction;
  handle: HandleId;
  snapshot: Snapshot;
  start: Start;
  box: Box;
  aspect: number;
  startAngle: number;
}

interface Group {
  kind: 'group';
  records: readonly ReadonlyAction[];
  handle: HandleId;
  snapshots: Snapshot[];
  starts: Start[];
  box: Box;
  startAngle: number;
}

const field = (a: ReadonlyAction, k: 'rotation' | 'fontSize' | 'textWidth' | 'stretchX') =>
  (a as unknown as Record<string, number | undefined>)[k];

function startOf(a: ReadonlyAction): Start {
  return {
    points: a.points.map((p) => copyPoint(p)),
    erasers: a.attachedErasers ? ([...a.attachedErasers] as EraserAction[]) : undefined,
    rotation: field(a, 'rotation'),
    fontSize: field(a, 'fontSize'),
    textWidth: field(a, 'textWidth'),
    stretchX: field(a, 'stretchX'),
  };
}

function put(
  w: DrawingAction,
  k: 'rotation' | 'fontSize' | 'textWidth' | 'stretchX',
  v: number | undefined,
) {
  const r = w as unknown as Record<string, unknown>;
  if (v === undefined) delete r[k];
  else r[k] = v;
}

function restoreStart(w: DrawingAction, s: Start): void {
  w.points = s.points.map((p) => copyPoint(p));
  if (s.erasers) w.attachedErasers = [...s.erasers];
  else delete w.attachedErasers;
  if (isTurnable(w)) put(w, 'rotation', s.rotation);
  if (w.tool === 'text' || w.tool === 'stamp') {
    put(w, 'fontSize', s.fontSize);
    put(w, 'stretchX', s.stretchX);
  }
  if (w.tool === 'text') put(w, 'textWidth', s.textWidth);
}

const setRotation = (w: DrawingAction, r: number) =>
  put(w, 'rotation', Math.abs(r) < 1e-10 ? undefined : r);

const angleFrom = (c: Pt, p: Pt) => Math.atan2(p.y - c.y, p.x - c.x);

const sign = (v: number) => (v < 0 ? -1 : 1);

const isInk = (a: ReadonlyAction) => a.tool === 'pen' || a.tool === 'highlighter';

/** A record's own centre: its text box, its stamp point, the middle of a shape's corners. */
function ownCentre(w: DrawingAction): Pt {
  const box = editBox(w);
  if (w.tool === 'stamp') return { x: w.points[0]!.x, y: w.points[0]!.y };
  return box ? boxCentre(box) : { x: w.points[0]!.x, y: w.points[0]!.y };
}

/** The box a corner drag spans, in the record's own (unturned) frame. */
function cornerBox(
  b: Box,
  id: HandleId,
  q: Pt,
  constrain: boolean,
  fromCenter: boolean,
  k: number,
): Box {
  const c = boxCentre(b);
  if (fromCenter) {
    let hw = Math.max(0.5, Math.abs(q.x - c.x));
    let hh = Math.max(0.5, Math.abs(q.y - c.y));
    if (constrain) {
      hh = Math.max(0.5, Math.abs(q.x - c.x) / k, Math.abs(q.y - c.y));
      hw = hh * k;
    }
    return { x0: c.x - hw, y0: c.y - hh, x1: c.x + hw, y1: c.y + hh };
  }
  const a = oppositeCorner(b, id);
  let tx = q.x;
  let ty = q.y;
  if (constrain) {
    const dx = q.x - a.x;
    const dy = q.y - a.y;
    const u = Math.max(1, Math.abs(dx) / k, Math.abs(dy));
    tx = a.x + sign(dx) * u * k;
    ty = a.y + sign(dy) * u;
  }
  if (Math.abs(tx - a.x) < 1) tx = a.x + sign(q.x - a.x);
  if (Math.abs(ty - a.y) < 1) ty = a.y + sign(q.y - a.y);
  return {
    x0: Math.min(a.x, tx),
    y0: Math.min(a.y, ty),
    x1: Math.max(a.x, tx),
    y1: Math.max(a.y, ty),
  };
}

const sameBox = (a: Box, b: Box) =>
  a.x0 === b.x0 && a.y0 === b.y0 && a.x1 === b.x1 && a.y1 === b.y1;

/** Text and stamps: the vertical factor scales the font, the ratio of the factors stretches it. */
function scaleTextCorner(
  w: DrawingAction,
  s: Single,
  q: Pt,
  constrain: boolean,
  fromCenter: boolean,
): void {
  if (w.tool !== 'text' && w.tool !== 'stamp') return;
  const b = s.box;
  const W = Math.max(1, b.x1 - b.x0);
  const H = Math.max(1, b.y1 - b.y0);
  const m = 1 / Math.min(W, H);
  const a = fromCenter ? boxCentre(b) : oppositeCorner(b, s.handle);
  const spanX = fromCenter ? W / 2 : W;
  const spanY = fromCenter ? H / 2 : H;
  let fx = Math.max(m, Math.abs(q.x - a.x) / spanX);
  let fy = Math.max(m, Math.abs(q.y - a.y) / spanY);
  if (constrain) fx = fy = Math.max(fx, fy);
  const nw = W * fx;
  const nh = H * fy;
  const h = cornerOf(b, s.handle);
  const x0 = fromCenter ? a.x - nw / 2 : h.x > a.x ? a.x : a.x - nw;
  const y0 = fromCenter ? a.y - nh / 2 : h.y > a.y ? a.y : a.y - nh;
  const fontSize = Math.max(1, (s.start.fontSize ?? DEFAULT_FONT_SIZE) * fy);
  w.fontSize = fontSize;
  const stretch = Math.max(MIN_STRETCH, (s.start.stretchX ?? 1) * (fx / fy));
  put(w, 'stretchX', Math.abs(stretch - 1) < 1e-6 ? undefined : stretch);
  const p = w.points[0] as InkPoint;
  if (w.tool === 'text') {
    w.textWidth = Math.max(1, nw);
    w.points[0] = { ...p, x: x0 - 2, y: y0 + Math.round(fontSize * 1.3) / 2 };
  } else {
    w.points[0] = { ...p, x: x0 + nw / 2, y: y0 + nh / 2 };
  }
}

function applySingle(
  w: DrawingAction,
  s: Single,
  q: Pt,
  constrain: boolean,
  fromCenter: boolean,
  step: number,
): void {
  const b = s.box;
  const c = boxCentre(b);
  const r0 = isTurnable(w) ? (s.start.rotation ?? 0) : 0;
  const pts = w.points;
  switch (s.handle) {
    case 'rotate': {
      const delta = snapRotationDelta(r0, angleFrom(c, q) - s.startAngle, constrain, step);
      if (isTurnable(w)) setRotation(w, r0 + delta);
      else mapPoints(w, (p) => rotateAbout(p, c, delta));
      return;
    }
    case 'bend': {
      if (pts.length !== 3) return;
      const first = pts[0] as InkPoint;
      const last = pts[2] as InkPoint;
      const mid = { x: (first.x + last.x) / 2, y: (first.y + last.y) / 2 };
      const t = constrain ? snapAngle(mid, q, step) : q;
      pts[1] = { ...(pts[1] as InkPoint), x: 2 * t.x - mid.x, y: 2 * t.y - mid.y };
      return;
    }
    case 'p0':
    case 'p1': {
      const i = s.handle === 'p0' ? 0 : pts.length - 1;
      const other = pts[s.handle === 'p0' ? pts.length - 1 : 0] as InkPoint;
      const t = constrain ? snapAngle(other, q, step) : q;
      pts[i] = { ...(pts[i] as InkPoint), x: t.x, y: t.y };
      return;
    }
    default: {
      const local = r0 !== 0 ? rotateAbout(q, c, -r0) : q;
      if (w.tool === 'text' || w.tool === 'stamp') {
        scaleTextCorner(w, s, local, constrain, fromCenter);
        return;
      }
      const nb = cornerBox(b, s.handle, local, constrain, fromCenter, s.aspect);
      if (sameBox(nb, b)) return;
      if (w.tool === 'rect' || w.tool === 'ellipse') {
        w.points = [
          { ...(pts[0] as InkPoint), x: nb.x0, y: nb.y0 },
          { ...(pts[1] as InkPoint), x: nb.x1, y: nb.y1 },
        ];
        return;
      }
      const bw = b.x1 - b.x0;
      const bh = b.y1 - b.y0;
      mapPoints(w, (p) => ({
        x: bw > 0 ? nb.x0 + ((p.x - b.x0) * (nb.x1 - nb.x0)) / bw : nb.x0,
        y: bh > 0 ? nb.y0 + ((p.y - b.y0) * (nb.y1 - nb.y0)) / bh : nb.y0,
      }));
    }
  }
}

function applyGroup(
  g: Group,
  q: Pt,
  fromCenter: boolean,
  constrain: boolean,
  step: number,
  change: DrawingToolApi['change'],
): void {
  const b = g.box;
  const c = boxCentre(b);
  if (g.handle === 'rotate') {
    let delta = angleFrom(c, q) - g.startAngle;
    if (constrain) delta = snapRotationDelta(0, delta, true, step);
    if (delta === 0) return;
    for (const a of g.records) {
      change(a, (w) => {
        if (isTurnable(w)) {
          const own = ownCentre(w);
          const moved = rotateAbout(own, c, delta);
          const dx = moved.x - own.x;
          const dy = moved.y - own.y;
          mapPoints(w, (p) => ({ x: p.x + dx, y: p.y + dy }));
          setRotation(w, (field(w, 'rotation') ?? 0) + delta);
        } else mapPoints(w, (p) => rotateAbout(p, c, delta));
      });
    }
    return;
  }
  const anchor = fromCenter ? c : oppositeCorner(b, g.handle);
  const h = cornerOf(b, g.handle);
  let f = -Infinity;
  if (Math.abs(h.x - anchor.x) > 1e-6)
    f = Math.max(f, Math.abs(q.x - anchor.x) / Math.abs(h.x - anchor.x));
  if (Math.abs(h.y - anchor.y) > 1e-6)
    f = Math.max(f, Math.abs(q.y - anchor.y) / Math.abs(h.y - anchor.y));
  if (f === -Infinity) f = 1;
  const sides = [b.x1 - b.x0, b.y1 - b.y0].filter((v) => v > 0);
  f = Math.max(f, sides.length ? 1 / Math.min(...sides) : 0.01);
  if (f === 1) return;
  g.records.forEach((a, i) => {
    const start = g.starts[i] as Start;
    change(a, (w) => {
      mapPoints(w, (p) => ({
        x: anchor.x + (p.x - anchor.x) * f,
        y: anchor.y + (p.y - anchor.y) * f,
      }));
      if (w.tool === 'text') {
        w.fontSize = Math.max(1, (start.fontSize ?? DEFAULT_FONT_SIZE) * f);
        w.textWidth = Math.max(1, (start.textWidth ?? DEFAULT_TEXT_WIDTH) * f);
      } else if (w.tool === 'stamp') {
        w.fontSize = (start.fontSize ?? DEFAULT_FONT_SIZE) * f;
      }
    });
  });
}

export interface ReshapeDeps {
  selection: SelectionTool;
  mosaic: MosaicTool;
}

export function createReshape(api: DrawingToolApi, deps: ReshapeDeps) {
  let state: Single | Group | null = null;
  const step = () => api.state.angleSnapStep;

  function singleSelected(): ReadonlyAction | null {
    const selected = deps.selection.committed();
    if (selected.length !== 1 || api.state.selectedActions.length !== 1) return null;
    const a = selected[0] as ReadonlyAction;
    return isReshapable(a) ? a : null;
  }

  function groupBox(): Box | null {
    const selected = deps.selection.committed();
    return selected.length >= 2 ? groupBoxOf(selected) : null;
  }

  function findReshapeHandleAt(point: Pt): ReshapeHandle | null {
    const a = singleSelected();
    const handles = a ? recordHandles(a) : null;
    return handles ? pickHandle(handles, point) : null;
  }

  function findGroupReshapeHandleAt(point: Pt): ReshapeHandle | null {
    const box = groupBox();
    return box ? pickHandle(groupHandlesOf(box), point) : null;
  }

  function beginReshape(record: ReadonlyAction, handleId: string, point?: Pt): void {
    if (!api.isCommitted(record) || !isReshapable(record) || record.points.length === 0) return;
    if (record.points.length < 2 && record.tool !== 'text' && record.tool !== 'stamp') return;
    const id = handleId as HandleId;
    const snapshot = takeSnapshot(record, api.indexOf(record));
    if (id === 'bend' && isLineLike(record) && record.points.length === 2) {
      api.change(record, (w) => {
        const [a, b] = w.points as [InkPoint, InkPoint];
        const mid: InkPoint = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
        if (a.pressure !== undefined) mid.pressure = a.pressure;
        w.points = [a, mid, b];
      });
    }
    if (isInk(record) && record.attachedErasers) {
      api.change(record, (w) => mapPoints(w, (p) => p), { keepBounds: true });
    }
    const box = editBox(record);
    if (!box) return;
    const c = boxCentre(box);
    const turn = isTurnable(record) ? (field(record, 'rotation') ?? 0) : 0;
    const unturned = { x: c.x, y: box.y0 - ROTATE_GAP };
    state = {
      kind: 'single',
      record,
      handle: id,
      snapshot,
      start: startOf(record),
      box,
      aspect: Math.max(1, box.x1 - box.x0) / Math.max(1, box.y1 - box.y0),
      startAngle: id === 'rotate' ? angleFrom(c, point ?? rotateAbout(unturned, c, turn)) : 0,
    };
    api.display.beginMove([record], false);
    api.display.requestRender();
  }

  function beginGroupReshape(handleId: string, point?: Pt): void {
    const records = deps.selection.committed();
    const box = records.length >= 2 ? groupBoxOf(records) : null;
    if (!box) return;
    deps.selection.setSelectionHover(null);
    const snapshots = records.map((a) => takeSnapshot(a, api.indexOf(a)));
    for (const a of records) {
      if (a.attachedErasers) api.change(a, (w) => mapPoints(w, (p) => p), { keepBounds: true });
    }
    const c = boxCentre(box);
    const id = handleId as HandleId;
    state = {
      kind: 'group',
      records,
      handle: id,
      snapshots,
      starts: records.map(startOf),
      box,
      startAngle: id === 'rotate' ? angleFrom(c, point ?? { x: c.x, y: box.y0 - ROTATE_GAP }) : 0,
    };
    api.display.beginMove(records, false);
    api.display.requestRender();
  }

  function updateReshape(point: Pt, constrain = false, fromCenter = false): void {
    const s = state;
    if (!s) return;
    if (s.kind === 'group') {
      s.records.forEach((a, i) => api.change(a, (w) => restoreStart(w, s.starts[i] as Start)));
      applyGroup(s, point, fromCenter, constrain, step(), (a, edit) => api.change(a, edit));
    } else {
      api.change(s.record, (w) => {
        restoreStart(w, s.start);
        applySingle(w, s, point, constrain, fromCenter, step());
      });
    }
    api.display.requestRender();
  }

  /** Changed records (other than ink) lose their cut; all go to the front. */
  function settle(records: readonly ReadonlyAction[], snapshots: readonly Snapshot[]): MoveItem[] {
    const items: MoveItem[] = [];
    let changedAny = false;
    records.forEach((a, i) => {
      const from = snapshots[i] as Snapshot;
      const changed = differsFrom(a, from);
      if (changed) changedAny = true;
      if (changed && !isInk(a) && a.attachedErasers)
        api.change(a, (w) => delete w.attachedErasers, { keepBounds: true });
      api.change(a, () => undefined);
      items.push({ action: a, from, to: from });
    });
    api.display.endMove();
    api.bringToFront(records);
    if (!changedAny) return [];
    return items.map((it) => ({ ...it, to: takeSnapshot(it.action, api.indexOf(it.action)) }));
  }

  function endReshape(): void {
    const s = state;
    state = null;
    if (!s) return;
    if (s.kind === 'single') {
      const a = s.record;
      if (!api.isCommitted(a)) {
        api.display.endMove();
        api.display.renderNow();
        return;
      }
      if (s.handle === 'bend' && isLineLike(a) && a.points.length === 3) {
        const pts = a.points;
        const mid = lineMiddle([pts[0] as InkPoint, pts[2] as InkPoint]);
        const ctrl = pts[1] as InkPoint;
        if (Math.hypot(ctrl.x - mid.x, ctrl.y - mid.y) <= 1e-9)
          api.change(a, (w) => (w.points = [w.points[0] as InkPoint, w.points[2] as InkPoint]));
      }
      const items = settle([a], [s.snapshot]);
      const item = items[0];
      if (item) {
        api.recordChange({ type: 'drag', action: a, from: item.from, to: item.to });
        void deps.mosaic.resampleMosaics([a]);
      }
    } else {
      const keep = s.records
        .map((a, i) => [a, s.snapshots[i] as Snapshot] as const)
        .filter(([a]) => api.isCommitted(a));
      const items = settle(
        keep.map(([a]) => a),
        keep.map(([, snap]) => snap),
      );
      if (items.length > 0) {
        api.recordChange({ type: 'dragBatch', items });
        void deps.mosaic.resampleMosaics(items.map((it) => it.action));
      }
    }
    api.display.renderNow();
  }

  /** Puts the records back as they were before the reshape began. */
  function cancelReshape(): boolean {
    const s = state;
    state = null;
    if (!s) return false;
    const pairs =
      s.kind === 'single'
        ? [[s.record, s.snapshot] as const]
        : s.records.map((a, i) => [a, s.snapshots[i] as Snapshot] as const);
    for (const [a, snap] of pairs)
      api.change(a, (w) => restoreSnapshot(w, snap), { keepBounds: true });
    api.display.endMove();
    return true;
  }

  const handles: HandleSource = {
    handlesFor(a) {
      if (state?.kind === 'group') return null;
      const list = recordHandles(a);
      return list ? handleSet(list, stemStart(a)) : null;
    },
    groupHandles() {
      const box = groupBox();
      if (!box) return null;
      const c = boxCentre(box);
      return handleSet(groupHandlesOf(box), { x: c.x, y: box.y0 });
    },
    groupReshaping: () => state?.kind === 'group',
  };

  return {
    findReshapeHandleAt,
    findGroupReshapeHandleAt,
    beginReshape,
    beginGroupReshape,
    updateReshape,
    endReshape,
    cancelReshape,
    active: () => state !== null,
    handles,
    reset(): void {
      state = null;
    },
  };
}

export type ReshapeTool = ReturnType<typeof createReshape>;
