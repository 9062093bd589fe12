// How the pages read the general settings block: each key's default, the choices the settings
// page offers, and the few rules built on them (cursor sizes, the tool after a stroke, the
// whiteboard reset).
import type { ToolId } from './toolModel';

export type DragMode = 'off' | 'hover' | 'modifier';
export type CursorKind = 'pen' | 'highlighter' | 'eraser' | 'crosshair' | 'dot';
export type PenCursorStyle = 'pen' | 'dot';
export type EraserMode = 'stroke' | 'object';
export type LaserMode = 'trail' | 'writing';
export type DefaultEntryMode = 'screen' | 'whiteboard';
export type WhiteboardBackground = 'white' | 'black';

export interface DragSettings {
  dragMode?: unknown;
  enableDragging?: unknown;
  dragRequiresModifier?: unknown;
}

export function resolveDragMode(general: DragSettings | null | undefined): DragMode {
  const mode = general?.dragMode;
  if (mode === 'off' || mode === 'hover' || mode === 'modifier') return mode;
  if (general?.enableDragging === true) {
    return general.dragRequiresModifier === true ? 'modifier' : 'hover';
  }
  return 'off';
}

export const CURSOR_SCALES = [100, 125, 150, 200] as const;

// The choices the settings page offers, in its order.
export const dragModes: readonly DragMode[] = ['off', 'hover', 'modifier'];
export const defaultEntryModes: readonly DefaultEntryMode[] = ['screen', 'whiteboard'];
export const whiteboardBackgrounds: readonly WhiteboardBackground[] = ['white', 'black'];
export const eraserModes: readonly EraserMode[] = ['stroke', 'object'];
export const laserModes: readonly LaserMode[] = ['trail', 'writing'];
export const cursorScales: readonly number[] = CURSOR_SCALES;

/** The nearest allowed cursor scale, the smaller on a tie; 100 when unreadable. */
export function snapCursorScale(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 100;
  let best: number = CURSOR_SCALES[0];
  for (const scale of CURSOR_SCALES) {
    if (Math.abs(scale - value) < Math.abs(best - value)) best = scale;
  }
  return best;
}

export function cursorKind(
  tool: ToolId,
  penCursorStyle: PenCursorStyle,
  crosshairCursorStyle: 'crosshair' | 'dot',
): CursorKind {
  if (tool === 'pen') return penCursorStyle === 'dot' ? 'dot' : 'pen';
  if (tool === 'highlighter') return 'highlighter';
  if (tool === 'eraser') return 'eraser';
  return crosshairCursorStyle === 'dot' ? 'dot' : 'crosshair';
}

type ScaledKind = Exclude<CursorKind, 'eraser'>;

const CURSOR_ART: Readonly<
  Record<ScaledKind, { size: number; hotspot: [number, number]; shadow?: [number, number, number] }>
> = {
  pen: { size: 32, hotspot: [12, 26], shadow: [2, 4, 6] },
  highlighter: { size: 32, hotspot: [5, 27], shadow: [1, 2, 3] },
  crosshair: { size: 28, hotspot: [14, 14] },
  dot: { size: 16, hotspot: [8, 8] },
};

export function cursorSize(kind: ScaledKind, scale: number): number {
  return (CURSOR_ART[kind].size * scale) / 100;
}

export function cursorHotspot(kind: ScaledKind, scale: number): { x: number; y: number } {
  const [x, y] = CURSOR_ART[kind].hotspot;
  return { x: (x * scale) / 100, y: (y * scale) / 100 };
}

/** The CSS filter of a cursor's drop shadow, or none for the flat kinds. */
export function cursorDropShadow(kind: ScaledKind, scale: number): string | null {
  const shadow = CURSOR_ART[kind].shadow;
  if (!shadow) return null;
  const [x, y, b] = shadow.map((v) => (v * scale) / 100);
  return `drop-shadow(${x}px ${y}px ${b}px rgba(0, 0, 0, 0.3))`;
}

const SHAPE_TOOLS = new Set<ToolId>(['arrow', 'rect', 'ellipse', 'line']);

export interface NextToolInput {
  autoRevertToPen: boolean;
  toolBeforeModifier: ToolId | null;
  currentTool: ToolId;
  allowAutoRevert?: boolean;
}

/** The tool to return to once a stroke ends, or null to keep the current one. */
export function nextToolAfterStroke(input: NextToolInput): ToolId | null {
  const before = input.toolBeforeModifier;
  if (before !== null && before !== input.currentTool) return before;
  if (
    input.allowAutoRevert !== false &&
    input.autoRevertToPen &&
    SHAPE_TOOLS.has(input.currentTool)
  )
    return 'pen';
  return null;
}

export interface WhiteboardResetInput {
  whiteboardPreserveDrawings: boolean;
  preserveDrawings: boolean;
  fromDefaultEntry: boolean;
  hasDrawings: boolean;
}

export function shouldResetWhiteboard(input: WhiteboardResetInput): boolean {
  if (input.whiteboardPreserveDrawings) return false;
  return !(input.fromDefaultEntry && input.preserveDrawings && input.hasDrawings);
}

export const resolveEraserMode = (value: unknown): EraserMode =>
  value === 'object' ? 'object' : 'stroke';
export const toggleEraserMode = (mode: EraserMode): EraserMode =>
  mode === 'stroke' ? 'object' : 'stroke';
export const resolveLaserMode = (value: unknown): LaserMode =>
  value === 'writing' ? 'writing' : 'trail';
export const resolveDefaultEntryMode = (value: unknown): DefaultEntryMode =>
  value === 'whiteboard' ? 'whiteboard' : 'screen';
export const resolveWhiteboardBackground = (value: unknown): WhiteboardBackground =>
  value === 'black' ? 'black' : 'white';
export const whiteboardBackgroundColor = (background: WhiteboardBackground): string =>
  background === 'black' ? '#000000' : '#FFFFFF';
export const resolveAutoRevertToPen = (value: unknown): boolean => value === true;
export const resolveInkTaper = (value: unknown): boolean => value !== false;
