// A uniform grid over the committed records' padded bounds, so point queries look at one
// cell plus the few records too large (or unbounded) to file in cells.
import type { Bounds, DrawingAction } from './model';

export const CELL_SIZE = 192;
export const MAX_CELLS = 64;

interface Entry {
  keys: string[];
  z: number;
}

export interface Candidate {
  action: DrawingAction;
  z: number;
}

const cellKey = (col: number, row: number): string => `${col},${row}`;

export function cellRange(b: Bounds): { c0: number; c1: number; r0: number; r1: number } {
  return {
    c0: Math.floor(b.x1 / CELL_SIZE),
    c1: Math.floor(b.x2 / CELL_SIZE),
    r0: Math.floor(b.y1 / CELL_SIZE),
    r1: Math.floor(b.y2 / CELL_SIZE),
  };
}

export class ActionGrid {
  private cells = new Map<string, Set<DrawingAction>>();
  private oversize = new Set<DrawingAction>();
  private entries = new Map<DrawingAction, Entry>();
  private nextZ = 1;
  private stale = true;
  private indexMap: Map<DrawingAction, number> | null = null;

  constructor(private readonly list: () => readonly DrawingAction[]) {}

  get isStale(): boolean {
    return this.stale;
  }

  markStale(): void {
    this.stale = true;
    this.indexMap = null;
  }

  /** The committed list changed order or length: positions are looked up afresh. */
  markMapDirty(): void {
    this.indexMap = null;
  }

  /** Empty and valid, for a cleared drawing. */
  resetEmpty(): void {
    this.clearAll();
    this.stale = false;
  }

  private clearAll(): void {
    this.cells.clear();
    this.oversize.clear();
    this.entries.clear();
    this.nextZ = 1;
    this.indexMap = null;
  }

  rebuild(): void {
    this.clearAll();
    this.stale = false;
    for (const a of this.list()) this.file(a, this.nextZ++);
  }

  ensureFresh(): void {
    if (this.stale) this.rebuild();
  }

  private file(a: DrawingAction, z: number): void {
    const keys: string[] = [];
    const b = a.bbox;
    let over = !b;
    if (b) {
      const { c0, c1, r0, r1 } = cellRange(b);
      const count = (c1 - c0 + 1) * (r1 - r0 + 1);
      if (!Number.isFinite(count) || count > MAX_CELLS) over = true;
      else {
        for (let c = c0; c <= c1; c++) {
          for (let r = r0; r <= r1; r++) {
            const key = cellKey(c, r);
            let set = this.cells.get(key);
            if (!set) this.cells.set(key, (set = new Set()));
            set.add(a);
            keys.push(key);
          }
        }
      }
    }
    if (over) this.oversize.add(a);
    this.entries.set(a, { keys, z });
  }

  private unfile(a: DrawingAction): Entry | undefined {
    const e = this.entries.get(a);
    if (!e) return undefined;
    for (const key of e.keys) {
      const set = this.cells.get(key);
      if (!set) continue;
      set.delete(a);
      if (set.size === 0) this.cells.delete(key);
    }
    this.oversize.delete(a);
    this.entries.delete(a);
    return e;
  }

  insert(a: DrawingAction): void {
    this.indexMap = null;
    if (this.stale) return;
    this.unfile(a);
    this.file(a, this.nextZ++);
  }

  remove(a: DrawingAction): void {
    this.indexMap = null;
    if (this.stale) return;
    this.unfile(a);
  }

  /** After a geometry change; a record brought to the front takes a new top stamp. */
  reindex(a: DrawingAction, toFront = false): void {
    this.indexMap = null;
    if (this.stale) return;
    const old = this.unfile(a);
    this.file(a, toFront || !old ? this.nextZ++ : old.z);
  }

  zOf(a: DrawingAction): number {
    return this.entries.get(a)?.z ?? 0;
  }

  /** The committed index of a record, or -1 when the map no longer knows it. */
  indexOf(a: DrawingAction): number {
    if (!this.indexMap) {
      this.indexMap = new Map();
      this.list().forEach((x, i) => this.indexMap?.set(x, i));
    }
    return this.indexMap.get(a) ?? -1;
  }

  /** Records of the point's cell and the oversize list, top-most first. */
  candidatesAt(x: number, y: number): Candidate[] {
    this.ensureFresh();
    const out = new Map<DrawingAction, number>();
    const set = this.cells.get(cellKey(Math.floor(x / CELL_SIZE), Math.floor(y / CELL_SIZE)));
    if (set) for (const a of set) out.set(a, this.zOf(a));
    for (const a of this.oversize) out.set(a, this.zOf(a));
    return [...out].map(([action, z]) => ({ action, z })).sort((p, q) => q.z - p.z);
  }

  /** Records of every cell the bounds cover and the oversize list, top-most first. */
  candidatesIn(b: Bounds): Candidate[] {
    this.ensureFresh();
    const out = new Map<DrawingAction, number>();
    const { c0, c1, r0, r1 } = cellRange(b);
    const count = (c1 - c0 + 1) * (r1 - r0 + 1);
    if (count > this.cells.size) {
      for (const [key, set] of this.cells) {
        const [c, r] = key.split(',').map(Number) as [number, number];
        if (c >= c0 && c <= c1 && r >= r0 && r <= r1) for (const a of set) out.set(a, this.zOf(a));
      }
    } else {
      for (let c = c0; c <= c1; c++) {
        for (let r = r0; r <= r1; r++) {
          const set = this.cells.get(cellKey(c, r));
          if (set) for (const a of set) out.set(a, this.zOf(a));
        }
      }
    }
    for (const a of this.oversize) out.set(a, this.zOf(a));
    return [...out].map(([action, z]) => ({ action, z })).sort((p, q) => q.z - p.z);
  }

  isOversize(a: DrawingAction): boolean {
    return this.oversize.has(a);
  }
}
