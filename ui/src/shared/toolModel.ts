// What the overlay and the toolbar pages must agree on: tools and keys, the nine widths,
// dash styles, fill levels, the palette, the text outline and a few shared rules. Each page
// holds its own copy of the state below; they meet only through events.

export type ToolId =
  | 'select'
  | 'pen'
  | 'highlighter'
  | 'arrow'
  | 'rect'
  | 'ellipse'
  | 'line'
  | 'eraser'
  | 'laser'
  | 'text'
  | 'stamp';

export interface ToolInfo {
  id: ToolId;
  key: string;
}

export const TOOLS: readonly ToolInfo[] = [
  { id: 'select', key: 'V' },
  { id: 'pen', key: '1' },
  { id: 'highlighter', key: '2' },
  { id: 'arrow', key: '3' },
  { id: 'rect', key: '4' },
  { id: 'ellipse', key: '5' },
  { id: 'line', key: '6' },
  { id: 'eraser', key: '7' },
  { id: 'laser', key: '8' },
  { id: 'text', key: 'T' },
  { id: 'stamp', key: 'N' },
];

/** Tools of the toolbar's grid; select has a button of its own. */
export const GRID_TOOLS: readonly ToolInfo[] = TOOLS.filter((t) => t.id !== 'select');

const DIGIT_TOOLS: readonly ToolId[] = [
  'pen',
  'highlighter',
  'arrow',
  'rect',
  'ellipse',
  'line',
  'eraser',
  'laser',
];

/** The tool a digit key 1..8 names, or null. */
export function toolForDigit(digit: string): ToolId | null {
  const n = Number(digit);
  if (!/^[1-8]$/.test(digit)) return null;
  return DIGIT_TOOLS[n - 1] ?? null;
}

const CROSSHAIR_TOOLS = new Set<ToolId>(['arrow', 'rect', 'ellipse', 'line', 'laser']);
const DASH_TOOLS = new Set<string>(['pen', 'line', 'arrow', 'rect', 'ellipse']);
const FILL_TOOLS = new Set<string>(['rect', 'ellipse']);
const PLAIN_WIDTH_TOOLS = new Set<string>(['pen', 'laser', 'arrow', 'rect', 'ellipse', 'line']);

export const isCrosshairTool = (tool: string): boolean => CROSSHAIR_TOOLS.has(tool as ToolId);
export const isDashCapable = (tool: string): boolean => DASH_TOOLS.has(tool);
export const isFillable = (tool: string): boolean => FILL_TOOLS.has(tool);
export const isPlainWidthTool = (tool: string): boolean => PLAIN_WIDTH_TOOLS.has(tool);

export type WidthFamily = 'stroke' | 'highlighter' | 'eraser' | 'text';

export function widthFamilyOf(tool: string): WidthFamily {
  if (tool === 'highlighter') return 'highlighter';
  if (tool === 'eraser') return 'eraser';
  if (tool === 'text' || tool === 'stamp') return 'text';
  return 'stroke';
}

export interface LineWidths {
  stroke: number;
  highlighter: number;
  eraser: number;
  text: number;
}

export interface WidthStep {
  width: number;
  configValue: number;
  name: string;
  fontSize: number;
  previewHeight: number;
}

export const WIDTH_STEPS: readonly WidthStep[] = [
  { width: 1.15, configValue: 115, name: 'xxs', fontSize: 8.6, previewHeight: 2 },
  { width: 1.49, configValue: 149, name: 'xs', fontSize: 10.1, previewHeight: 3.1 },
  { width: 1.93, configValue: 193, name: 's', fontSize: 11.7, previewHeight: 4.2 },
  { width: 2.51, configValue: 251, name: 'sm', fontSize: 13.7, previewHeight: 5.3 },
  { width: 3.25, configValue: 325, name: 'm', fontSize: 16, previewHeight: 6.4 },
  { width: 4.22, configValue: 422, name: 'ml', fontSize: 18.7, previewHeight: 7.5 },
  { width: 5.47, configValue: 547, name: 'l', fontSize: 21.8, previewHeight: 8.6 },
  { width: 7.09, configValue: 709, name: 'xl', fontSize: 25.5, previewHeight: 9.7 },
  { width: 9.2, configValue: 920, name: 'xxl', fontSize: 29.7, previewHeight: 10.8 },
];

export const LINE_WIDTHS: readonly number[] = WIDTH_STEPS.map((s) => s.width);
export const DEFAULT_WIDTH_INDEX = Math.floor(WIDTH_STEPS.length / 2);
export const DEFAULT_LINE_WIDTH = LINE_WIDTHS[DEFAULT_WIDTH_INDEX] as number;

export const HIGHLIGHTER_WIDTH_FACTOR = 7;
export const ERASER_WIDTH_FACTOR = 8;

/** Index of the value closest to v; the first on a tie, -1 for an empty list. */
export function nearestIndex(values: readonly number[], v: number): number {
  let best = -1;
  let bestDist = Infinity;
  values.forEach((value, i) => {
    const d = Math.abs(value - v);
    // A halfway value must tie even when the subtraction rounds differently on each side.
    if (d < bestDist - 1e-9) {
      best = i;
      bestDist = d;
    }
  });
  return best;
}

/** The width step closest to v; the smaller one on a tie. */
export function nearestWidth(v: number): number {
  if (!Number.isFinite(v)) return DEFAULT_LINE_WIDTH;
  return LINE_WIDTHS[nearestIndex(LINE_WIDTHS, v)] ?? DEFAULT_LINE_WIDTH;
}

export function widthName(index: number): string {
  return WIDTH_STEPS[index]?.name ?? 'm';
}

export function fontSizeForWidth(w: number | null | undefined): number {
  if (typeof w !== 'number' || !Number.isFinite(w) || w <= 0) return 16;
  return WIDTH_STEPS[nearestIndex(LINE_WIDTHS, w)]?.fontSize ?? 16;
}

export function eraserDrawnWidth(width: number): number {
  return width * ERASER_WIDTH_FACTOR;
}

export function highlighterDrawnWidth(width: number): number {
  return width * HIGHLIGHTER_WIDTH_FACTOR;
}

/** Size of the eraser cursor and of its icon. */
export function eraserSize(width: number): number {
  const s = width * ERASER_WIDTH_FACTOR;
  if (!Number.isFinite(s)) return 16;
  return Math.min(80, Math.max(16, s));
}

/** A configured or typed width: below 100 it is pixels, else hundredths of a pixel. */
export function normalizeWidthValue(v: unknown): number {
  if (typeof v !== 'number' || !Number.isFinite(v) || v <= 0) return DEFAULT_LINE_WIDTH;
  return nearestWidth(v < 100 ? v : v / 100);
}

export function normalizeLineWidths(config: unknown): LineWidths {
  const src = (config && typeof config === 'object' ? config : {}) as Record<string, unknown>;
  return {
    stroke: normalizeWidthValue(src.stroke ?? DEFAULT_LINE_WIDTH),
    highlighter: normalizeWidthValue(src.highlighter ?? DEFAULT_LINE_WIDTH),
    eraser: normalizeWidthValue(src.eraser ?? DEFAULT_LINE_WIDTH),
    text: normalizeWidthValue(src.text ?? DEFAULT_LINE_WIDTH),
  };
}

function widthToConfig(w: number): number {
  if (!Number.isFinite(w) || w <= 0) return 325;
  return WIDTH_STEPS[nearestIndex(LINE_WIDTHS, w)]?.configValue ?? 325;
}

export function lineWidthsToConfig(widths: LineWidths): Record<WidthFamily, number> {
  return {
    stroke: widthToConfig(widths.stroke),
    highlighter: widthToConfig(widths.highlighter),
    eraser: widthToConfig(widths.eraser),
    text: widthToConfig(widths.text),
  };
}

export type DashStyle = 'solid' | 'dashed' | 'dotted';
export const DASH_STYLES: readonly DashStyle[] = ['solid', 'dashed', 'dotted'];

export function normalizeDash(v: unknown): DashStyle {
  return v === 'dashed' || v === 'dotted' ? v : 'solid';
}

function wrapIndex(i: number, n: number): number {
  return ((i % n) + n) % n;
}

export function cycleDash(v: unknown, step: number): DashStyle {
  const i = DASH_STYLES.indexOf(normalizeDash(v));
  return DASH_STYLES[wrapIndex(i + Math.trunc(step), DASH_STYLES.length)] as DashStyle;
}

/** The canvas dash pattern of a style at a width; empty for solid. */
export function dashPattern(style: DashStyle | undefined, width: number): number[] {
  const w = Math.max(1, width);
  if (style === 'dashed') return [w * 4, w * 3];
  if (style === 'dotted') return [0.01, Math.max(2, w * 2.2)];
  return [];
}

export type FillLevel = 0 | 0.25 | 0.5 | 0.75 | 1;
export const FILL_LEVELS: readonly FillLevel[] = [0, 0.25, 0.5, 0.75, 1];

export function normalizeFill(v: unknown): FillLevel {
  if (v === true) return 1;
  if (typeof v !== 'number' || !Number.isFinite(v) || v <= 0) return 0;
  return FILL_LEVELS[nearestIndex(FILL_LEVELS, v)] ?? 0;
}

export function cycleFill(v: unknown, step: number): FillLevel {
  const i = FILL_LEVELS.indexOf(normalizeFill(v));
  return FILL_LEVELS[wrapIndex(i + Math.trunc(step), FILL_LEVELS.length)] as FillLevel;
}

export interface Fillable {
  tool: string;
  fill?: number;
  borderless?: true;
}

export function fillOf(a: Fillable): FillLevel {
  return isFillable(a.tool) ? normalizeFill(a.fill) : 0;
}

export const hasFill = (a: Fillable): boolean => fillOf(a) > 0;
export const hasBorder = (a: Fillable): boolean => !(a.borderless === true && hasFill(a));

export const PALETTE: readonly string[] = [
  '#FF3B30',
  '#FF6B35',
  '#FFCC02',
  '#34C759',
  '#007AFF',
  '#5856D6',
  '#FFFFFF',
  '#000000',
];

export const PALETTE_NAMES: Readonly<Record<string, string>> = {
  '#FF3B30': 'Red',
  '#FF6B35': 'Orange',
  '#FFCC02': 'Yellow',
  '#34C759': 'Green',
  '#007AFF': 'Blue',
  '#5856D6': 'Indigo',
  '#FFFFFF': 'White',
  '#000000': 'Black',
};

export function colorMessageKey(colour: string): string {
  return `colors.${colour}`;
}

export function normalizeColorOrder(list: unknown): string[] {
  if (!Array.isArray(list)) return [...PALETTE];
  const out: string[] = [];
  for (const entry of list) {
    if (typeof entry !== 'string') continue;
    const c = entry.trim().toUpperCase();
    if (PALETTE.includes(c) && !out.includes(c)) out.push(c);
  }
  for (const c of PALETTE) if (!out.includes(c)) out.push(c);
  return out;
}

export function isDefaultColorOrder(list: unknown): boolean {
  const n = normalizeColorOrder(list);
  return n.every((c, i) => c === PALETTE[i]);
}

export function moveColor(list: readonly string[], from: number, to: number): string[] {
  const copy = [...list];
  if (from === to || from < 0 || to < 0 || from >= list.length || to >= list.length) return copy;
  const [item] = copy.splice(from, 1);
  copy.splice(to, 0, item as string);
  return copy;
}

export function nextPaletteColor(
  order: readonly string[],
  colour: string,
  direction: number,
): string {
  if (order.length === 0) return colour;
  const i = order.findIndex((c) => c.toUpperCase() === colour.toUpperCase());
  if (i < 0) return order[0] as string;
  const step = direction < 0 ? -1 : 1;
  return order[wrapIndex(i + step, order.length)] as string;
}

export interface TextOutline {
  enabled: boolean;
  colorMode: 'auto' | 'fixed';
  color: string;
  width: number;
}

export const OUTLINE_WIDTH_STEPS: readonly { width: number; name: string }[] = [
  { width: 1, name: 'xs' },
  { width: 2, name: 's' },
  { width: 3, name: 'm' },
  { width: 5, name: 'l' },
  { width: 8, name: 'xl' },
];

export function normalizeTextOutline(v: unknown): TextOutline {
  const isObject = v !== null && typeof v === 'object';
  const src = (isObject ? v : {}) as Record<string, unknown>;
  const mode = src.colorMode;
  const colorMode =
    mode === 'auto' || mode === 'fixed' ? mode : isObject ? ('fixed' as const) : ('auto' as const);
  const color = typeof src.color === 'string' && src.color.trim() !== '' ? src.color : '#FFFFFF';
  const w = src.width;
  const width = typeof w === 'number' && Number.isFinite(w) ? Math.min(12, Math.max(1, w)) : 3;
  return { enabled: src.enabled === true, colorMode, color, width };
}

/** Channels of "#rgb" or "#rrggbb" (either case, surrounding blanks ignored), or null. */
export function parseHexColor(colour: unknown): [number, number, number] | null {
  if (typeof colour !== 'string') return null;
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(colour.trim());
  if (!m) return null;
  let hex = m[1] as string;
  if (hex.length === 3) hex = [...hex].map((c) => c + c).join('');
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)) as [number, number, number];
}

export function contrastColor(colour: unknown): '#000000' | '#FFFFFF' {
  const rgb = parseHexColor(colour);
  if (!rgb) return '#000000';
  const [r, g, b] = rgb.map((c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  }) as [number, number, number];
  return 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.45 ? '#000000' : '#FFFFFF';
}

export function outlineColorFor(outline: TextOutline, textColour: string): string {
  return outline.colorMode === 'auto' ? contrastColor(textColour) : outline.color;
}

export interface ResolvedOutline {
  color: string;
  width: number;
}

export function effectiveOutline(outline: unknown, textColour = '#FFFFFF'): ResolvedOutline | null {
  const o = normalizeTextOutline(outline);
  if (!o.enabled || o.width <= 0) return null;
  return { color: outlineColorFor(o, textColour), width: o.width };
}

export function effectiveOutlineWidth(outline: unknown): number {
  return effectiveOutline(outline)?.width ?? 0;
}

export function rgbaOf(colour: string, alpha: number): string {
  const rgb = parseHexColor(colour) ?? [128, 128, 128];
  return `rgba(${rgb[0]}, ${rgb[1]}, ${rgb[2]}, ${alpha})`;
}

export interface TapState {
  lastAt: number;
}

/** True for the second tap within the window; a double tap clears the record. */
export function isDoubleTap(state: TapState, now: number, window = 400): boolean {
  if (state.lastAt > 0 && now - state.lastAt <= window) {
    state.lastAt = 0;
    return true;
  }
  state.lastAt = now;
  return false;
}

export type ToolbarVisibility = string;

export function resolveToolbarVisibility(
  general: { toolbarVisibility?: unknown } | null | undefined,
): string {
  const v = general?.toolbarVisibility;
  return typeof v === 'string' ? v : 'space';
}

export const isPinned = (v: unknown): boolean => v === 'always';

export type CrosshairStyle = 'dot' | 'crosshair';

export function crosshairStyleOf(
  general: { crosshairCursorStyle?: unknown } | null | undefined,
): CrosshairStyle {
  return general?.crosshairCursorStyle === 'dot' ? 'dot' : 'crosshair';
}

export function toggleCrosshairStyle(style: CrosshairStyle): CrosshairStyle {
  return style === 'dot' ? 'crosshair' : 'dot';
}

export const PANEL_WIDTH = 320;

let panelHeight = 234;

export function getPanelHeight(): number {
  return panelHeight;
}

export function setPanelHeight(h: number): void {
  if (typeof h === 'number' && h > 0) panelHeight = Math.ceil(h);
}

let cssToLogical = 1;

/** The CSS-to-logical ratio (the web view's page zoom): page px x ratio = logical px. */
export function cssToLogicalRatio(): number {
  return cssToLogical;
}

export function ratioFrom(devicePixelRatio: number, scaleFactor: number): number {
  if (!(devicePixelRatio > 0) || !(scaleFactor > 0)) return 1;
  const q = devicePixelRatio / scaleFactor;
  if (!Number.isFinite(q) || q < 1.01) return 1;
  return Math.min(4, q);
}

/** Recomputes the ratio from the page's device ratio and the window's scale factor. */
export async function refreshRatio(
  readScaleFactor: () => Promise<number>,
  readDevicePixelRatio: () => number = () => window.devicePixelRatio,
): Promise<number> {
  try {
    const scale = await readScaleFactor();
    cssToLogical = ratioFrom(readDevicePixelRatio(), scale);
  } catch {
    // keep the last value
  }
  return cssToLogical;
}
