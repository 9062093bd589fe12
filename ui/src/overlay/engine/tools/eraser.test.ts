import { describe, expect, it } from 'vitest';
import type { DrawingAction } from '../model';
import { refreshBounds } from '../geometry';
import { hitKind, NodeCache, placeIcon } from './eraserHits';
import { toolStore, type ToolStore } from './toolTesting';

const erase = (t: ToolStore, pts: [number, number][]) => {
  t.stroke('eraser', pts);
  t.store.currentTool.value = 'pen';
};

describe('stroke eraser', () => {
  it('cuts one shared eraser out of every record under it; one undo puts both back', () => {
    const t = toolStore();
    t.store.setLineWidths({ stroke: 9.2, eraser: 3.25 });
    const a = t.penLine(40, 360, 100);
    const b = t.penLine(40, 360, 130);
    erase(t, [
      [200, 60],
      [200, 120],
      [200, 170],
    ]);
    expect(a.attachedErasers).toHaveLength(1);
    expect(a.attachedErasers![0]).toBe(b.attachedErasers![0]);
    expect([t.committedAlpha(200, 100), t.committedAlpha(200, 130)]).toEqual([0, 0]);
    expect(t.committedAlpha(150, 100)).toBe(255);
    // Drawn afterwards over the erased place: not cut.
    const c = t.penLine(40, 360, 115);
    expect(c.attachedErasers).toBeUndefined();
    expect(t.committedAlpha(200, 115)).toBe(255);
    t.store.undo();
    t.store.undo();
    expect([a.attachedErasers, b.attachedErasers]).toEqual([undefined, undefined]);
    expect([t.committedAlpha(200, 100), t.committedAlpha(200, 130)]).toEqual([255, 255]);
  });

  it('shows its cut through the drawing while it is drawn', () => {
    const t = toolStore();
    t.store.setLineWidths({ stroke: 9.2 });
    t.penLine(40, 360, 100);
    t.store.currentTool.value = 'eraser';
    t.store.startDraw({ x: 200, y: 60 });
    t.store.draw({ x: 200, y: 150 });
    t.seams.time.flushFrames();
    expect(t.committedAlpha(200, 100)).toBe(0);
    t.store.cancelDraw();
    expect(t.committedAlpha(200, 100)).toBe(255);
    expect(t.store.canUndo.value).toBe(true);
    expect(t.store.tools.undoEntries().at(-1)?.type).toBe('add');
  });

  it.each([
    [
      'a drag',
      (t: ToolStore, a: DrawingAction) => (
        t.store.beginDrag(a),
        t.store.updateDragOffset(0, 80),
        t.store.endDrag()
      ),
    ],
    [
      'a nudge',
      (t: ToolStore, a: DrawingAction) => (t.store.setSelection([a]), t.store.nudgeSelected(0, 80)),
    ],
  ])(
    'moves the cut with its record after %s, leaves the others cut and undo puts it back',
    (_n, move) => {
      const t = toolStore();
      t.store.setLineWidths({ stroke: 9.2 });
      const a = t.penLine(40, 360, 100);
      const b = t.penLine(40, 360, 130);
      erase(t, [
        [200, 60],
        [200, 170],
      ]);
      const shared = a.attachedErasers![0]!;
      const sharedAt = shared.points.map((p) => ({ ...p }));
      move(t, a);
      // a went down by 80 with its own moved copy of the cut; b keeps the cut where it was.
      expect(t.committedAlpha(200, 180)).toBe(0);
      expect(t.committedAlpha(200, 130)).toBe(0);
      expect(b.attachedErasers![0]).toBe(shared);
      expect(shared.points).toEqual(sharedAt);
      t.store.undo();
      expect(a.attachedErasers![0]).toBe(shared);
      expect([t.committedAlpha(200, 100), t.committedAlpha(200, 130)]).toEqual([0, 0]);
    },
  );
});

describe('object eraser', () => {
  type Named = Record<string, DrawingAction>;
  const build = {
    'stroke over an opaque rectangle'(t: ToolStore): Named {
      const under = t.penLine(120, 280, 150);
      t.store.setShapeFill(1);
      t.store.setShapeBorderless(true);
      const rect = t.rect(100, 100, 300, 200);
      t.store.setShapeFill(0);
      const over = t.penLine(120, 280, 160);
      return { under, rect, over };
    },
    'only the inside of an opaque rectangle'(t: ToolStore): Named {
      const under = t.penLine(120, 280, 150);
      t.store.setShapeFill(1);
      const rect = t.rect(100, 100, 300, 200);
      t.store.setShapeFill(0);
      return { under, rect };
    },
    'a half-transparent ellipse over a stroke'(t: ToolStore): Named {
      const under = t.penLine(120, 280, 150);
      t.store.setShapeFill(0.5);
      const ellipse = t.stroke('ellipse', [
        [100, 100],
        [300, 200],
      ]);
      t.store.setShapeFill(0);
      return { under, ellipse };
    },
  };

  const PATHS: [keyof typeof build, string[], [number, number][]][] = [
    [
      'stroke over an opaque rectangle',
      ['under', 'rect'],
      [
        [200, 160],
        [205, 160],
        [205, 150],
        [210, 150],
      ],
    ],
    [
      'only the inside of an opaque rectangle',
      [],
      [
        [200, 150],
        [210, 150],
      ],
    ],
    [
      'a half-transparent ellipse over a stroke',
      ['ellipse'],
      [
        [200, 150],
        [210, 150],
      ],
    ],
  ];
  it.each(PATHS)('%s: keeps %j', (name, kept, path) => {
    const t = toolStore();
    const named = build[name](t);
    t.store.setEraserMode('object');
    erase(t, path);
    const left = Object.entries(named)
      .filter(([, a]) => t.records().includes(a))
      .map(([n]) => n);
    expect(left.sort()).toEqual([...kept].sort());
    const steps = t.store.tools.undoEntries();
    expect(steps.at(-1)?.type).toBe('removeBatch');
    t.store.undo();
    expect(t.records()).toEqual(Object.values(named));
  });

  it('tests the icon between two far samples, every 4 px', () => {
    const t = toolStore();
    // A dot 20 px from either sample: too far for an icon placed at the samples alone.
    const dot = t.stroke('pen', [[120, 150]]);
    t.store.setEraserMode('object');
    t.store.setLineWidths({ eraser: 1.15 });
    erase(t, [
      [100, 150],
      [140, 150],
    ]);
    expect(t.records()).not.toContain(dot);
  });

  it('a gesture that removes nothing leaves no step', () => {
    const t = toolStore();
    t.penLine(40, 100, 40);
    t.store.setEraserMode('object');
    const steps = t.store.tools.undoEntries().length;
    erase(t, [
      [300, 250],
      [320, 250],
    ]);
    expect(t.store.tools.undoEntries()).toHaveLength(steps);
  });

  it('a new width mid-gesture ends the first part as its own step', () => {
    const t = toolStore();
    const a = t.penLine(40, 100, 150);
    const b = t.penLine(240, 300, 150);
    t.store.setEraserMode('object');
    t.store.currentTool.value = 'eraser';
    t.store.startDraw({ x: 70, y: 150, pointerType: 'mouse' });
    t.store.draw({ x: 150, y: 150 });
    t.store.setLineWidth(4.22, { x: 150, y: 150 });
    expect(t.store.isDrawing.value).toBe(true);
    t.store.draw({ x: 270, y: 150 });
    t.store.endDraw();
    expect(t.records()).toEqual([]);
    expect(
      t.store.tools
        .undoEntries()
        .slice(-2)
        .map((e) => e.type),
    ).toEqual(['removeBatch', 'removeBatch']);
    t.store.undo();
    expect(t.records()).toEqual([b]);
    t.store.undo();
    expect(t.records()).toEqual([a, b]);
  });

  it('a dropped gesture puts back what it had removed, where it was', () => {
    const t = toolStore();
    const a = t.penLine(40, 100, 150);
    const b = t.penLine(140, 200, 50);
    const c = t.penLine(240, 300, 150);
    t.store.setEraserMode('object');
    t.store.currentTool.value = 'eraser';
    t.store.startDraw({ x: 70, y: 150 });
    t.store.draw({ x: 270, y: 150 });
    expect(t.records()).toEqual([b]);
    t.store.cancelDraw();
    expect(t.records()).toEqual([a, b, c]);
    expect(t.store.tools.undoEntries().at(-1)?.type).toBe('add');
    expect(t.committedAlpha(70, 150)).toBe(255);
  });
});

describe('what the icon touches', () => {
  const rec = (r: Partial<DrawingAction> & Pick<DrawingAction, 'tool' | 'points'>) => {
    const a = { color: '#000', lineWidth: 4, opacity: 1, ...r } as DrawingAction;
    refreshBounds(a);
    return a;
  };
  const along = (x0: number, x1: number) =>
    Array.from({ length: (x1 - x0) / 5 + 1 }, (_, i) => ({ x: x0 + i * 5, y: 0 }));
  const p = (x: number, y: number) => ({ x, y });
  const turnedText = rec({
    tool: 'text',
    text: 'long text',
    textWidth: 200,
    fontSize: 24,
    rotation: Math.PI / 2,
    points: [p(100, 100)],
  });
  const stamp = rec({ tool: 'stamp', text: '1', fontSize: 20, points: [p(100, 100)] });
  const dashed = rec({ tool: 'pen', dashStyle: 'dashed', points: [p(0, 0), p(200, 0)] });
  const bent = rec({ tool: 'line', points: [p(0, 0), p(100, 100), p(200, 0)] });
  const ellipse = rec({ tool: 'ellipse', points: [p(0, 0), p(200, 100)] });
  const filledEllipse = rec({ tool: 'ellipse', fill: 0.5, points: [p(0, 0), p(200, 100)] });
  const borderless = rec({
    tool: 'rect',
    fill: 1,
    borderless: true,
    points: [p(0, 0), p(200, 100)],
  });
  const diamond = rec({ tool: 'rect', rotation: Math.PI / 4, points: [p(0, 0), p(100, 100)] });
  const pen = rec({ tool: 'pen', points: along(0, 200) });
  const cases: [string, DrawingAction, [number, number], string][] = [
    ['a text turned a quarter, below its centre', turnedText, [202, 180], 'ink'],
    ['the same text where it would lie unturned', turnedText, [280, 100], 'none'],
    ['a stamp badge at its rim', stamp, [100, 121], 'ink'],
    ['a dashed pen near its segment', dashed, [100, 8], 'ink'],
    ['a bent line near its curve', bent, [100, 50], 'ink'],
    ['a bent line at its chord', bent, [100, 0], 'none'],
    ['inside an unfilled ellipse', ellipse, [100, 50], 'none'],
    ['inside a half-filled ellipse', filledEllipse, [100, 50], 'interior'],
    ['inside a borderless filled rectangle', borderless, [100, 50], 'interior'],
    ['the top corner of a rectangle turned 45 degrees', diamond, [50, 50 - Math.SQRT2 * 50], 'ink'],
    ['a pen stroke at the edge of its ink', pen, [150, 9], 'ink'],
    ['a pen stroke beyond its ink', pen, [150, 14], 'none'],
  ];
  it.each(cases.map(([name, a, at, kind]) => ({ name, a, at, kind })))(
    '$name: $kind',
    ({ a, at, kind }) => {
      expect(hitKind(a, placeIcon(at[0], at[1], 16), new NodeCache(), true)).toBe(kind);
    },
  );
});
