// The eraser's two modes. "stroke" cuts its path out of the records under it without
// destroying them (the eraser record is attached to each); "object" deletes whole records
// its icon touches, shielded by opaque fills above them. Each gesture is one undo step.
import { fillOf } from '../../../shared/toolModel';
import { boundsOverlap } from '../geometry';
import type {
  ChangeItem,
  DrawingAction,
  EraserAction,
  InkPoint,
  PlacedRecord,
  ReadonlyAction,
} from '../model';
import type { DrawingToolApi } from '../toolApi';
import { hitKind, iconSize, NodeCache, placeIcon, type HitKind, type Icon } from './eraserHits';

/** Icon positions are tested at least this often along the pointer's path. */
export const ICON_STEP_PX = 4;

interface Gesture {
  removed: PlacedRecord[];
  removedSet: Set<ReadonlyAction>;
  protectedSet: Set<ReadonlyAction>;
  startIndex: Map<ReadonlyAction, number>;
  processed: number;
}

interface Hit {
  action: ReadonlyAction;
  kind: Exclude<HitKind, 'none'>;
}

export interface EraserDeps {
  /** Takes records out of the selection. */
  unselect(records: readonly ReadonlyAction[]): void;
}

export function createEraser(api: DrawingToolApi, deps: EraserDeps) {
  const nodes = new NodeCache();
  let gesture: Gesture | null = null;
  /** Icon positions tested so far, for the tests and the benchmark. */
  let iconTests = 0;

  const objectMode = () => api.state.eraserMode === 'object';

  function collect(icon: Icon): Hit[] {
    const taper = api.display.renderEnv().taper;
    const hits: Hit[] = [];
    for (const action of api.candidatesIn(icon.bounds)) {
      const kind = hitKind(action, icon, nodes, taper);
      if (kind !== 'none') hits.push({ action, kind });
    }
    return hits;
  }

  /** Walks the hits from the top: opaque fills that are kept shield the ink below them. */
  function resolve(g: Gesture, hits: readonly Hit[]): ReadonlyAction[] {
    const out: ReadonlyAction[] = [];
    let shield = false;
    hits.forEach((hit, i) => {
      if (hit.kind === 'ink') {
        if (!shield) out.push(hit.action);
        return;
      }
      const f = fillOf(hit.action);
      const inkAbove = hits.slice(0, i).some((h) => h.kind === 'ink');
      const otherInk = hits.some((h, j) => j !== i && h.kind === 'ink');
      if (inkAbove || (f < 1 && otherInk)) {
        g.protectedSet.add(hit.action);
      } else if (!g.protectedSet.has(hit.action)) {
        out.push(hit.action);
        return;
      }
      if (f >= 1) shield = true;
    });
    return out;
  }

  function take(g: Gesture, records: readonly ReadonlyAction[]): boolean {
    let any = false;
    for (const action of records) {
      if (g.removedSet.has(action)) continue;
      g.removedSet.add(action);
      const at = api.remove(action);
      if (at < 0) continue;
      g.removed.push({ action, index: g.startIndex.get(action) ?? at });
      deps.unselect([action]);
      any = true;
    }
    return any;
  }

  function processSamples(g: Gesture, record: DrawingAction): void {
    const size = iconSize(record.lineWidth);
    let removedAny = false;
    for (; g.processed < record.points.length; g.processed++) {
      const i = g.processed;
      const p = record.points[i] as InkPoint;
      const prev = (record.points[i - 1] ?? p) as InkPoint;
      const steps = Math.max(1, Math.ceil(Math.hypot(p.x - prev.x, p.y - prev.y) / ICON_STEP_PX));
      for (let j = 1; j <= steps; j++) {
        const t = j / steps;
        const icon = placeIcon(prev.x + (p.x - prev.x) * t, prev.y + (p.y - prev.y) * t, size);
        iconTests++;
        if (take(g, resolve(g, collect(icon)))) removedAny = true;
      }
    }
    if (removedAny) {
      api.changed();
      api.display.invalidateCommitted();
      api.display.requestRender();
    }
  }

  /** A stroke-mode eraser is attached to every record its bounds meet: one shared object. */
  function attach(record: DrawingAction): void {
    const eb = record.bbox;
    if (!eb) return;
    const eraser = record as EraserAction;
    const targets: ChangeItem<readonly ReadonlyAction[] | undefined>[] = [];
    for (const action of api.records()) {
      if (!action.bbox || !boundsOverlap(action.bbox, eb)) continue;
      const before = action.attachedErasers ? [...action.attachedErasers] : undefined;
      api.change(action, (w) => (w.attachedErasers = [...(w.attachedErasers ?? []), eraser]), {
        keepBounds: true,
      });
      targets.push({ action, before, after: [...(action.attachedErasers ?? [])] });
    }
    if (targets.length > 0) api.recordChange({ type: 'erase', targets });
    api.display.invalidateCommitted();
  }

  function finishGesture(g: Gesture): void {
    if (g.removed.length > 0) api.recordChange({ type: 'removeBatch', removed: [...g.removed] });
  }

  /** Puts back what a dropped gesture had taken, where it was. */
  function restore(g: Gesture): void {
    if (g.removed.length === 0) return;
    const back = [...g.removed].sort((a, b) => a.index - b.index);
    for (const { action, index } of back) api.insert(action, index);
    api.changed();
    api.display.invalidateCommitted();
  }

  const hooks = {
    start(record: DrawingAction): void {
      gesture = null;
      if (!objectMode()) return;
      const startIndex = new Map<ReadonlyAction, number>();
      api.records().forEach((a, i) => startIndex.set(a, i));
      gesture = {
        removed: [],
        removedSet: new Set(),
        protectedSet: new Set(),
        startIndex,
        processed: 0,
      };
      processSamples(gesture, record);
    },
    samplesKept(record: DrawingAction): void {
      if (gesture) processSamples(gesture, record);
    },
    end(record: DrawingAction): void {
      const g = gesture;
      gesture = null;
      if (g) {
        processSamples(g, record);
        finishGesture(g);
      } else {
        attach(record);
      }
    },
    cancel(): void {
      const g = gesture;
      gesture = null;
      if (g) restore(g);
    },
  };

  return {
    hooks,
    iconTests: () => iconTests,
    reset(): void {
      gesture = null;
    },
  };
}

export type EraserTool = ReturnType<typeof createEraser>;
