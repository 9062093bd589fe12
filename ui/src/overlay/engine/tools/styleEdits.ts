// Restyling the selection: colour, width, dash, fill and border, each change one undo step;
// the style new records take follows along.
import {
  cycleDash,
  cycleFill,
  fillOf,
  fontSizeForWidth,
  isDashCapable,
  nextPaletteColor,
  normalizeDash,
  normalizeWidthValue,
  PALETTE,
  widthFamilyOf,
} from '../../../shared/toolModel';
import {
  DEFAULT_FONT_SIZE,
  type ChangeItem,
  type DashValue,
  type DrawingAction,
  type FillState,
  type ReadonlyAction,
  type WidthState,
} from '../model';
import type { DrawingToolApi } from '../toolApi';
import { fillStateOf, sameFill, setFillState } from './mosaic';
import type { SelectionTool } from './selection';

const isShape = (a: ReadonlyAction): boolean => a.tool === 'rect' || a.tool === 'ellipse';

export function widthStateOf(a: ReadonlyAction): WidthState {
  const s: { -readonly [K in keyof WidthState]: WidthState[K] } = { lineWidth: a.lineWidth };
  if ('fontSize' in a && a.fontSize !== undefined) s.fontSize = a.fontSize;
  if (a.tool === 'text' && a.textWidth !== undefined) s.textWidth = a.textWidth;
  if (a.bbox) s.bbox = { ...a.bbox };
  return s;
}

export function setWidthState(w: DrawingAction, s: WidthState): void {
  w.lineWidth = s.lineWidth;
  if (w.tool === 'text' || w.tool === 'stamp') {
    if (s.fontSize !== undefined) w.fontSize = s.fontSize;
    else delete w.fontSize;
  }
  if (w.tool === 'text') {
    if (s.textWidth !== undefined) w.textWidth = s.textWidth;
    else delete w.textWidth;
  }
  if (s.bbox) w.bbox = { ...s.bbox };
  else delete w.bbox;
}

export function setDash(w: DrawingAction, dash: DashValue): void {
  if (!('dashStyle' in w) && !isDashCapable(w.tool)) return;
  const r = w as { dashStyle?: DashValue };
  if (dash === undefined) delete r.dashStyle;
  else r.dashStyle = dash;
}

const dashOf = (a: ReadonlyAction): DashValue =>
  'dashStyle' in a && (a.dashStyle === 'dashed' || a.dashStyle === 'dotted')
    ? a.dashStyle
    : undefined;

export function createStyleEdits(api: DrawingToolApi, deps: { selection: SelectionTool }) {
  const st = api.state;
  const selected = () => deps.selection.committed();

  function setSelectedColor(colour: string): boolean {
    const records = selected();
    if (records.length === 0) return false;
    const items: ChangeItem<string>[] = [];
    for (const action of records) {
      if (action.color === colour) continue;
      const before = action.color;
      api.change(action, (w) => (w.color = colour), { keepBounds: true });
      items.push({ action, before, after: colour });
    }
    st.currentColor = colour;
    if (items.length > 0) api.recordChange({ type: 'color', items });
    api.display.renderNow();
    return true;
  }

  function cycleSelectedColor(direction: number, palette: readonly string[] = PALETTE): boolean {
    const first = selected()[0];
    if (!first) return false;
    return setSelectedColor(nextPaletteColor(palette, first.color, direction >= 0 ? 1 : -1));
  }

  /** The width a record takes for a width step, or null when its tool has none. */
  function widthFor(a: ReadonlyAction, w: number): WidthState | null {
    if (a.tool === 'text' || a.tool === 'stamp') {
      const size = fontSizeForWidth(w);
      if (size === a.fontSize) return null;
      const s: { -readonly [K in keyof WidthState]: WidthState[K] } = {
        lineWidth: w,
        fontSize: size,
      };
      if (a.tool === 'text' && a.textWidth !== undefined) {
        const old =
          typeof a.fontSize === 'number' && a.fontSize > 0 ? a.fontSize : DEFAULT_FONT_SIZE;
        s.textWidth = (a.textWidth * size) / old;
      }
      return s;
    }
    if (a.tool === 'highlighter') return a.lineWidth === w * 7 ? null : { lineWidth: w * 7 };
    const plain = ['pen', 'laser', 'arrow', 'rect', 'ellipse', 'line'];
    if (!plain.includes(a.tool) || a.lineWidth === w) return null;
    return { lineWidth: w };
  }

  function setSelectedLineWidth(width: number): boolean {
    const records = selected();
    if (records.length === 0) return false;
    const items: ChangeItem<WidthState>[] = [];
    for (const action of records) {
      const next = widthFor(action, width);
      if (!next) continue;
      const before = widthStateOf(action);
      api.change(action, (w) => {
        w.lineWidth = next.lineWidth;
        if ((w.tool === 'text' || w.tool === 'stamp') && next.fontSize !== undefined)
          w.fontSize = next.fontSize;
        if (w.tool === 'text' && next.textWidth !== undefined) w.textWidth = next.textWidth;
      });
      items.push({ action, before, after: widthStateOf(action) });
    }
    const widths = { ...st.lineWidths };
    for (const action of records) widths[widthFamilyOf(action.tool)] = normalizeWidthValue(width);
    st.lineWidths = widths;
    if (items.length > 0) api.recordChange({ type: 'lineWidth', items });
    api.display.renderNow();
    return true;
  }

  function cycleSelectedDashStyle(direction: number): boolean {
    const records = selected().filter((a) => isDashCapable(a.tool));
    const first = records[0];
    if (!first) return false;
    const next = cycleDash(dashOf(first) ?? 'solid', direction < 0 ? -1 : 1);
    const value: DashValue = next === 'solid' ? undefined : next;
    const items: ChangeItem<DashValue>[] = [];
    for (const action of records) {
      const before = dashOf(action);
      if (before === value) continue;
      api.change(action, (w) => setDash(w, value));
      items.push({ action, before, after: value });
    }
    st.shapeDashStyle = normalizeDash(next);
    if (items.length > 0) api.recordChange({ type: 'style', items });
    api.display.renderNow();
    return true;
  }

  function applyFills(
    records: readonly ReadonlyAction[],
    next: (a: ReadonlyAction) => FillState | null,
  ) {
    const items: ChangeItem<FillState>[] = [];
    for (const action of records) {
      const before = fillStateOf(action);
      const after = next(action);
      if (!after || sameFill(before, after)) continue;
      api.change(action, (w) => {
        if (w.tool === 'rect' || w.tool === 'ellipse') setFillState(w, after);
      });
      items.push({ action, before, after });
    }
    if (items.length > 0) api.recordChange({ type: 'fill', items });
    api.display.renderNow();
  }

  function cycleSelectedFill(direction: number): boolean {
    const shapes = selected().filter(isShape);
    const first = shapes[0];
    if (!first) return false;
    const mosaic = 'fillMode' in first && first.fillMode === 'mosaic';
    const level = mosaic ? 1 : cycleFill(fillOf(first), direction < 0 ? -1 : 1);
    applyFills(shapes, (a) => {
      const s: { -readonly [K in keyof FillState]: FillState[K] } = {};
      if (level > 0) s.fill = level as FillState['fill'];
      if (level > 0 && 'borderless' in a && a.borderless) s.borderless = true;
      return s;
    });
    const before = st.shapeFill;
    st.shapeFill = level;
    st.shapeFillMode = 'color';
    if (level === 0) st.shapeBorderless = false;
    else if (before === 0) st.shapeBorderless = true;
    return true;
  }

  function toggleSelectedBorder(): 'none' | 'needsFill' | 'borderless' | 'bordered' {
    const shapes = selected().filter(isShape);
    if (shapes.length === 0) return 'none';
    const filled = shapes.filter((a) => fillOf(a) > 0);
    const first = filled[0];
    if (!first) return 'needsFill';
    const borderless = !('borderless' in first && first.borderless);
    applyFills(filled, (a) => {
      const s = { ...fillStateOf(a) } as { -readonly [K in keyof FillState]: FillState[K] };
      if (borderless) s.borderless = true;
      else delete s.borderless;
      return s;
    });
    if (st.shapeFill > 0) st.shapeBorderless = borderless;
    return borderless ? 'borderless' : 'bordered';
  }

  return {
    setSelectedColor,
    cycleSelectedColor,
    setSelectedLineWidth,
    cycleSelectedDashStyle,
    cycleSelectedFill,
    toggleSelectedBorder,
  };
}
