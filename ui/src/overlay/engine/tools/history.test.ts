import { describe, expect, it } from 'vitest';
import { createHash } from 'node:crypto';
import type { DrawingAction, ReadonlyAction } from '../model';
import { groupBoxOf } from './selection';
import { toolStore, type ToolStore } from './toolTesting';

/** The drawing as data, each record named by identity: a copy put back in its place shows. */
function observe(t: ToolStore, ids: Map<ReadonlyAction, string>) {
  const id = (a: ReadonlyAction) => {
    if (!ids.has(a)) ids.set(a, `#${ids.size}`);
    return ids.get(a);
  };
  const round = (v: number) => Math.round(v * 1e6) / 1e6;
  const records = t.records().map((a) => {
    const r = a as DrawingAction & Record<string, unknown>;
    return {
      id: id(a),
      tool: a.tool,
      color: a.color,
      lineWidth: a.lineWidth,
      points: a.points.map((p) => [round(p.x), round(p.y)]),
      extra: [
        'dashStyle',
        'fill',
        'borderless',
        'rotation',
        'fontSize',
        'textWidth',
        'stretchX',
      ].map((k) => r[k]),
      erasers: (a.attachedErasers ?? []).map((e) => `${id(e)}@${round(e.points[0]!.x)}`),
    };
  });
  t.seams.time.flushFrames();
  const pixels = createHash('sha1')
    .update(t.committed.raw.getContext('2d').getImageData(0, 0, 400, 300).data)
    .digest('hex');
  return { records, pixels };
}

function scene() {
  const t = toolStore();
  const A = t.penLine(40, 160, 60);
  t.store.setShapeFill(0.5);
  const B = t.rect(200, 40, 300, 120);
  t.store.setShapeFill(0);
  const C = t.stroke('arrow', [
    [50, 200],
    [250, 220],
  ]);
  t.store.addTextAction('Hi', 300, 200, 0, 24);
  const D = t.records()[3] as DrawingAction;
  t.store.currentTool.value = 'select';
  return { t, A, B, C, D };
}

type Scene = ReturnType<typeof scene>;

/** Every kind of change, one after another; each row is one undo step of the type named. */
const EDITS: readonly [string, (s: Scene) => void][] = [
  ['add', ({ t }) => t.penLine(60, 140, 150)],
  ['color', ({ t, A }) => (t.store.setSelection([A]), t.store.setSelectedColor('#00AA00'))],
  ['lineWidth', ({ t, C, D }) => (t.store.setSelection([C, D]), t.store.setSelectedLineWidth(9.2))],
  ['style', ({ t, B, C }) => (t.store.setSelection([B, C]), t.store.cycleSelectedDashStyle(1))],
  ['fill', ({ t, B }) => (t.store.setSelection([B]), t.store.cycleSelectedFill(1))],
  ['nudge', ({ t, A, B }) => (t.store.setSelection([A, B]), t.store.nudgeSelected(3, -2))],
  [
    'drag',
    ({ t, C }) => {
      t.store.beginDrag(C);
      t.store.updateDragOffset(10, 5);
      t.store.endDrag();
    },
  ],
  [
    'dragBatch',
    ({ t, A, D }) => {
      t.store.beginDragMany([A, D]);
      t.store.updateDragOffset(-8, 12);
      t.store.endDrag();
    },
  ],
  [
    'erase',
    ({ t }) => {
      t.stroke('eraser', [
        [30, 70],
        [200, 70],
        [330, 72],
      ]);
      t.store.currentTool.value = 'select';
    },
  ],
  [
    'drag',
    ({ t, B }) => {
      t.store.setSelection([B]);
      t.store.beginReshape(B, 'br', { x: 303, y: 114 });
      t.store.updateReshape({ x: 340, y: 140 });
      t.store.endReshape();
    },
  ],
  [
    'dragBatch',
    ({ t, A, C }) => {
      t.store.setSelection([A, C]);
      const box = groupBoxOf([A, C])!;
      const h = t.store.findGroupReshapeHandleAt({ x: (box.x0 + box.x1) / 2, y: box.y0 - 28 })!;
      expect(h.id).toBe('rotate');
      t.store.beginGroupReshape(h.id, { x: h.x, y: h.y });
      t.store.updateReshape({ x: h.x + 60, y: h.y + 10 });
      t.store.endReshape();
    },
  ],
  [
    'paste',
    ({ t, D }) => (t.store.setSelection([D]), t.store.copySelection(), t.store.pasteClipboard()),
  ],
  ['remove', ({ t, B }) => t.store.removeAction(t.store.tools.indexOf(B))],
  ['removeBatch', ({ t, C, D }) => (t.store.setSelection([C, D]), t.store.removeSelected())],
  [
    'removeBatch',
    ({ t }) => {
      t.store.setEraserMode('object');
      t.stroke('eraser', [
        [60, 150],
        [140, 150],
      ]);
      t.store.setEraserMode('stroke');
      t.store.currentTool.value = 'select';
    },
  ],
  ['clear', ({ t }) => t.store.clearAll()],
  ['add', ({ t }) => t.penLine(100, 200, 250)],
];

describe('undo and redo', () => {
  it('walk back and forth through every kind of change in order, keeping every record', () => {
    const s = scene();
    const { t } = s;
    const ids = new Map<ReadonlyAction, string>();
    const states = [observe(t, ids)];
    for (const [type, act] of EDITS) {
      act(s);
      const top = t.store.tools.undoEntries().at(-1);
      expect(top?.type, `the step of ${type}`).toBe(type);
      const now = observe(t, ids);
      expect(now, `${type} changed the drawing`).not.toEqual(states.at(-1));
      states.push(now);
    }
    for (let i = EDITS.length - 1; i >= 0; i--) {
      t.store.undo();
      expect(observe(t, ids), `undo of ${EDITS[i]![0]}`).toEqual(states[i]);
    }
    expect(t.store.tools.undoEntries().map((e) => e.type)).toEqual(['add', 'add', 'add', 'add']);
    for (let i = 0; i < EDITS.length; i++) {
      t.store.redo();
      expect(observe(t, ids), `redo of ${EDITS[i]![0]}`).toEqual(states[i + 1]);
    }
    expect(t.store.canRedo.value).toBe(false);
  });

  it('redoes a clear as the only step, and undoes it back to the history before it', () => {
    const { t } = scene();
    const before = t.store.tools.undoEntries().length;
    t.store.clearAll();
    t.store.undo();
    expect(t.records()).toHaveLength(4);
    expect(t.store.tools.undoEntries()).toHaveLength(before);
    t.store.redo();
    expect(t.records()).toHaveLength(0);
    expect(t.store.tools.undoEntries().map((e) => e.type)).toEqual(['clear']);
  });

  it('a new change drops what could be redone, a stroke included', () => {
    const { t, A } = scene();
    t.store.setSelection([A]);
    t.store.setSelectedColor('#0000FF');
    t.store.undo();
    expect(t.store.canRedo.value).toBe(true);
    t.store.currentTool.value = 'laser';
    t.store.startDraw({ x: 5, y: 5 });
    expect(t.store.canRedo.value).toBe(false);
    t.store.endDraw();
  });

  it.each([
    [
      'a nudge',
      (s: Scene) => (s.t.store.setSelection([s.A, s.B]), s.t.store.nudgeSelected(1, 0)),
      (s: Scene) => [s.A, s.B],
    ],
    [
      'a removal',
      (s: Scene) => (s.t.store.setSelection([s.C]), s.t.store.removeSelected()),
      (s: Scene) => [s.C],
    ],
    [
      'a colour change',
      (s: Scene) => (s.t.store.setSelection([s.B, s.D]), s.t.store.setSelectedColor('#123456')),
      (s: Scene) => [s.B, s.D],
    ],
    [
      'a selection',
      (s: Scene) => {
        s.t.store.setSelection([s.C]);
        s.t.store.setSelection([s.A]);
        s.t.store.pushSelectionUndo([s.C]);
      },
      (s: Scene) => [s.C],
    ],
  ])('after undoing %s with the select tool, the selection follows', (_name, act, expected) => {
    const s = scene();
    s.t.store.setSelection([]);
    act(s);
    s.t.store.clearSelection();
    s.t.store.undo();
    expect(s.t.store.selectedActions.value).toEqual(expected(s));
  });

  it('a drag that did not move brings its record to the front without an undo step', () => {
    const { t, A } = scene();
    const steps = t.store.tools.undoEntries().length;
    t.store.beginDrag(A);
    t.store.endDrag();
    expect(t.records().at(-1)).toBe(A);
    expect(t.store.tools.undoEntries()).toHaveLength(steps);
    t.store.undo();
    expect(t.records().some((a) => a.tool === 'text')).toBe(false);
    expect(t.records().at(-1)).toBe(A);
  });
});
