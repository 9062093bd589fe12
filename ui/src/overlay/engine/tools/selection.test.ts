import { describe, expect, it } from 'vitest';
import { PALETTE } from '../../../shared/toolModel';
import type { DrawingAction } from '../model';
import { toolStore, type ToolStore } from './toolTesting';

/** Three pen lines side by side, a rectangle and a stamp, with the select tool. */
function scene() {
  const t = toolStore();
  const left = t.penLine(20, 100, 50);
  const middle = t.penLine(150, 230, 50);
  const right = t.penLine(280, 360, 50);
  t.store.setShapeFill(0.5);
  t.store.setShapeBorderless(true);
  const box = t.rect(40, 150, 140, 250);
  t.store.setShapeFill(0);
  t.store.addStampAction('1', 300, 200, 20);
  const stamp = t.records().at(-1) as DrawingAction;
  t.store.currentTool.value = 'select';
  return { t, left, middle, right, box, stamp };
}

describe('selecting', () => {
  it.each([
    [
      'a rectangle around two lines',
      'rect',
      [
        [10, 30],
        [240, 80],
      ],
      ['left', 'middle'],
    ],
    [
      'a rectangle over most of one line',
      'rect',
      [
        [160, 30],
        [240, 80],
      ],
      ['middle'],
    ],
    [
      'a rectangle over too little of it',
      'rect',
      [
        [180, 30],
        [240, 80],
      ],
      [],
    ],
    [
      'a lasso around the middle and the stamp',
      'lasso',
      [
        [140, 20],
        [380, 20],
        [380, 260],
        [260, 260],
        [140, 120],
      ],
      ['middle', 'right', 'stamp'],
    ],
    [
      'a lasso of two points',
      'lasso',
      [
        [10, 10],
        [390, 290],
      ],
      [],
    ],
    [
      'a lasso around the filled box',
      'lasso',
      [
        [30, 140],
        [150, 140],
        [150, 260],
        [30, 260],
      ],
      ['box'],
    ],
  ] as const)('%s (%s) picks %j', (_name, kind, pts, expected) => {
    const s = scene();
    const named = s as unknown as Record<string, DrawingAction>;
    const points = pts.map(([x, y]) => ({ x, y }));
    const hits =
      kind === 'rect'
        ? s.t.store.findActionsInRect({
            x1: points[0]!.x,
            y1: points[0]!.y,
            x2: points[1]!.x,
            y2: points[1]!.y,
          })
        : s.t.store.findActionsInLasso(points);
    expect(hits).toEqual(expected.map((n) => named[n]));
  });

  it('shows marquee hits only past a 5 px diagonal', () => {
    const { t, stamp } = scene();
    t.store.setMarqueeRect({ x1: 299, y1: 199, x2: 302, y2: 203 });
    expect(t.store.marqueeHits.value).toEqual([]);
    t.store.setMarqueeRect({ x1: 270, y1: 170, x2: 330, y2: 230 });
    expect(t.store.marqueeHits.value).toEqual([stamp]);
    t.store.clearSelection();
    expect([t.store.marqueeRect.value, t.store.marqueeHits.value]).toEqual([null, []]);
  });

  it('records a changed selection as one step, and an unchanged one not at all', () => {
    const { t, left, middle } = scene();
    const steps = t.store.tools.undoEntries().length;
    t.store.setSelection([left, middle, left]);
    expect(t.store.selectedActions.value).toEqual([left, middle]);
    t.store.pushSelectionUndo([middle, left]);
    t.store.pushSelectionUndo([left, middle]);
    expect(t.store.tools.undoEntries()).toHaveLength(steps + 1);
    expect(t.store.toggleSelectAll()).toEqual({ count: 5, cleared: false });
    expect(t.store.toggleSelectAll()).toEqual({ count: 0, cleared: true });
  });

  it('shows the selection on the live layer and takes it away with the selection', () => {
    const { t, box } = scene();
    const liveInk = () => {
      t.seams.time.flushFrames();
      const data = t.live.raw.getContext('2d').getImageData(0, 0, 400, 300).data;
      let n = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i]! > 0) n++;
      return n;
    };
    t.store.setSelection([box]);
    expect(liveInk()).toBeGreaterThan(100);
    t.store.setMarqueeRect({ x1: 200, y1: 100, x2: 300, y2: 200 });
    expect(liveInk()).toBeGreaterThan(100);
    t.store.setMarqueeRect(null);
    t.store.clearSelection();
    expect(liveInk()).toBe(0);
  });

  it('finds the top-most selected record and the inside of a group', () => {
    const { t, left, box } = scene();
    t.store.setSelection([box, left]);
    expect(t.store.findSelectedActionAt({ x: 60, y: 60 })).toBe(left);
    expect(t.store.isPointInsideSelectionGroup({ x: 90, y: 120 })).toBe(true);
    expect(t.store.isPointInsideSelectionGroup({ x: 300, y: 120 })).toBe(false);
  });
});

describe('moving', () => {
  it('a click on a record lower down brings it to the front; undo does not send it back', () => {
    const { t, left } = scene();
    t.store.beginDrag(left);
    t.store.endDrag();
    expect(t.records().at(-1)).toBe(left);
    t.store.undo();
    expect(t.records().at(-1)).toBe(left);
  });

  it('moves a dragged record, shown from a picture of it while the pointer moves', () => {
    const { t, middle } = scene();
    t.store.beginDrag(middle);
    t.seams.time.flushFrames();
    expect(t.committedAlpha(190, 50)).toBe(0);
    t.store.updateDragOffset(0, 100);
    t.seams.time.flushFrames();
    expect(t.liveAlpha(190, 150)).toBe(255);
    t.store.endDrag();
    expect(t.points(middle)[0]).toEqual([150, 150]);
    expect([t.committedAlpha(190, 150), t.liveAlpha(190, 150)]).toEqual([255, 0]);
  });

  it.each([
    ['key repeats under 600 ms apart', [100, 300, 500, 700], 1],
    ['a pause longer than 600 ms', [100, 300, 1000], 2],
  ])('nudging with %s makes %s undo step(s)', (_name, times, steps) => {
    const { t, left } = scene();
    t.store.setSelection([left]);
    const before = t.store.tools.undoEntries().length;
    let at = 0;
    for (const when of times) {
      t.seams.time.advance(when - at);
      at = when;
      expect(t.store.nudgeSelected(1, 0)).toBe(true);
    }
    expect(t.store.tools.undoEntries().length - before).toBe(steps);
    expect(t.points(left)[0]![0]).toBe(20 + times.length);
    t.store.undo();
    expect(t.points(left)[0]![0]).toBe(steps === 1 ? 20 : 22);
  });

  it('an undo between two nudges starts a new step', () => {
    const { t, left } = scene();
    t.store.setSelection([left]);
    t.store.nudgeSelected(0, 1);
    t.store.undo();
    t.store.nudgeSelected(0, 1);
    t.store.nudgeSelected(0, 1);
    t.store.undo();
    expect(t.points(left)[0]).toEqual([20, 50]);
  });

  it('refuses a nudge of nothing, without a selection or while dragging', () => {
    const { t, left } = scene();
    expect(t.store.nudgeSelected(1, 0)).toBe(false);
    t.store.setSelection([left]);
    expect(t.store.nudgeSelected(0, 0)).toBe(false);
    t.store.beginDrag(left);
    expect(t.store.nudgeSelected(1, 0)).toBe(false);
    t.store.cancelDrag();
    expect(t.store.nudgeSelected(1, 0)).toBe(true);
  });

  it('deletes the selection as one step and puts each record back at its depth', () => {
    const { t, left, middle, right, box, stamp } = scene();
    t.store.setSelection([right, left]);
    t.store.removeSelected();
    expect(t.records()).toEqual([middle, box, stamp]);
    expect(t.store.selectedActions.value).toEqual([]);
    t.store.undo();
    expect(t.records()).toEqual([left, middle, right, box, stamp]);
    t.store.removeAction(2);
    t.store.undo();
    expect(t.records()).toEqual([left, middle, right, box, stamp]);
  });
});

describe('restyling the selection', () => {
  const filled = (t: ToolStore, level: number, borderless: boolean) => {
    t.store.setShapeFill(level);
    t.store.setShapeBorderless(borderless);
    const r = t.rect(50, 50, 150, 150);
    t.store.setShapeFill(0);
    t.store.setSelection([r]);
    return r as DrawingAction & { fill?: number; borderless?: true };
  };

  it.each([
    ['a borderless half fill forward', 0.5, true, 1, 0.75, true],
    ['a full fill forward', 1, true, 1, undefined, undefined],
    ['no fill backwards', 0, false, -1, 1, undefined],
  ] as const)('cycles %s', (_name, level, borderless, dir, fill, stillBorderless) => {
    const t = toolStore();
    const r = filled(t, level, borderless);
    expect(t.store.cycleSelectedFill(dir)).toBe(true);
    expect([r.fill, r.borderless]).toEqual([fill, stillBorderless]);
    expect(t.store.shapeFill.value).toBe(fill ?? 0);
  });

  it('toggles the border of filled shapes only', () => {
    const t = toolStore();
    const r = filled(t, 0, false);
    expect(t.store.toggleSelectedBorder()).toBe('needsFill');
    t.store.cycleSelectedFill(1);
    expect(t.store.toggleSelectedBorder()).toBe('borderless');
    expect(r.borderless).toBe(true);
    expect(t.store.toggleSelectedBorder()).toBe('bordered');
    t.store.setSelection([t.penLine(10, 40, 280)]);
    expect(t.store.toggleSelectedBorder()).toBe('none');
  });

  it('cycles the colour through the palette, whatever its case', () => {
    const { t, left, middle } = scene();
    t.store.setSelection([left, middle]);
    t.store.setSelectedColor(PALETTE[0]!.toLowerCase());
    expect(t.store.cycleSelectedColor(1)).toBe(true);
    expect([left.color, middle.color, t.store.currentColor.value]).toEqual([
      PALETTE[1],
      PALETTE[1],
      PALETTE[1],
    ]);
    t.store.setSelectedColor('#123456');
    t.store.cycleSelectedColor(-1);
    expect(left.color).toBe(PALETTE[0]);
  });

  it('scales a text with its font size, and sets the width family of each record', () => {
    const t = toolStore();
    t.store.addTextAction('wide text', 100, 100, 0, 24);
    const text = t.records()[0] as DrawingAction & { fontSize: number; textWidth: number };
    const width = text.textWidth;
    const line = t.stroke('highlighter', [
      [10, 200],
      [200, 200],
    ]);
    t.store.setSelection([text, line]);
    expect(t.store.setSelectedLineWidth(9.2)).toBe(true);
    expect(text.fontSize).toBe(29.7);
    expect(text.textWidth).toBeCloseTo((width * 29.7) / 24, 9);
    expect(line.lineWidth).toBeCloseTo(9.2 * 7, 9);
    expect(t.store.lineWidths.value).toMatchObject({ text: 9.2, highlighter: 9.2, stroke: 3.25 });
    t.store.undo();
    expect([text.fontSize, text.textWidth, line.lineWidth]).toEqual([24, width, 3.25 * 7]);
  });

  it('cycles the dash of the records that take one, and new shapes follow', () => {
    const { t, left, stamp } = scene();
    t.store.setSelection([stamp, left]);
    expect(t.store.cycleSelectedDashStyle(-1)).toBe(true);
    expect([(left as { dashStyle?: string }).dashStyle, t.store.shapeDashStyle.value]).toEqual([
      'dotted',
      'dotted',
    ]);
    t.store.setSelection([stamp]);
    expect(t.store.cycleSelectedDashStyle(1)).toBe(false);
  });
});
