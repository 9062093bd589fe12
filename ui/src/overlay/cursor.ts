// The overlay's own cursor and its guide lines: which cursor the page shows, when the drawn
// cursor and the guides are wanted, and how they follow the pointer. Moves are transform
// writes on elements that stay in the page; nothing re-renders per move.
import {
  cursorHotspot,
  cursorKind,
  type CursorKind,
  type DragMode,
  type PenCursorStyle,
} from '../shared/generalSettings';
import { eraserSize, type ToolId } from '../shared/toolModel';

export type ZoomPhase = 'off' | 'pan' | 'draw';

/** What the cursor rules read of the page and of the pointer state. */
export interface CursorInputs {
  tool: ToolId;
  lineWidth: number;
  penCursorStyle: PenCursorStyle;
  crosshairCursorStyle: 'crosshair' | 'dot';
  cursorScale: number;
  guideLines: boolean;
  active: boolean;
  penetrationMode: boolean;
  preservedMode: boolean;
  pointerSeeded: boolean;
  zoomPhase: ZoomPhase;
  textBoxOpen: boolean;
  screenGrabActive: boolean;
  captureActive: boolean;
  pointerOverToolbar: boolean;
  toolbarDragging: boolean;
  pinHovered: boolean;
  dragMode: DragMode;
  modifierDown: boolean;
  strokeInProgress: boolean;
  marqueeActive: boolean;
  dragInProgress: boolean;
  reshaping: boolean;
  reshapeHandleId: string | null;
  reshapeCursor: string;
  handleHover: boolean;
  handleHoverCursor: string;
  selectionMoveHover: boolean;
  annotationHovered: boolean;
}

const GUIDE_TOOLS = new Set<ToolId>(['line', 'arrow', 'rect', 'ellipse', 'stamp', 'text']);
const NO_CUSTOM_CURSOR_TOOLS = new Set<ToolId>(['text', 'stamp', 'select']);

export function kindOf(s: CursorInputs): CursorKind {
  return cursorKind(s.tool, s.penCursorStyle, s.crosshairCursorStyle);
}

export function moveCursorWanted(s: CursorInputs): boolean {
  if (s.reshaping || s.handleHover) return false;
  if (s.tool === 'select') {
    if (s.dragInProgress || s.selectionMoveHover) return true;
    if (s.annotationHovered && !s.strokeInProgress && !s.marqueeActive) return true;
  }
  if (s.dragMode !== 'off') {
    if (s.dragInProgress) return true;
    if (s.annotationHovered && !s.strokeInProgress && s.dragMode === 'modifier' && s.modifierDown)
      return true;
  }
  return false;
}

export function customCursorWanted(s: CursorInputs): boolean {
  return (
    s.active &&
    s.pointerSeeded &&
    s.zoomPhase !== 'pan' &&
    !s.penetrationMode &&
    !s.textBoxOpen &&
    !s.screenGrabActive &&
    !s.pointerOverToolbar &&
    !s.toolbarDragging &&
    !moveCursorWanted(s) &&
    !NO_CUSTOM_CURSOR_TOOLS.has(s.tool)
  );
}

export function customCursorVisible(s: CursorInputs): boolean {
  return customCursorWanted(s) && !s.pinHovered;
}

/** The CSS cursor of the page while drawing, first rule that matches. */
export function pageCursor(s: CursorInputs): string {
  if (s.penetrationMode || s.preservedMode) return 'default';
  if (s.reshaping) return s.reshapeCursor === 'grab' ? 'grabbing' : s.reshapeCursor;
  if (s.handleHover) return s.handleHoverCursor;
  if (moveCursorWanted(s)) return 'move';
  if (s.tool === 'text') return 'text';
  if (s.tool === 'stamp') return 'crosshair';
  if (s.tool === 'select') return 'default';
  if (customCursorVisible(s)) return 'none';
  return 'default';
}

function guidesSuppressed(s: CursorInputs): boolean {
  return (
    !s.active ||
    !s.pointerSeeded ||
    s.zoomPhase === 'pan' ||
    s.penetrationMode ||
    s.captureActive ||
    s.screenGrabActive ||
    s.pointerOverToolbar ||
    s.toolbarDragging ||
    s.pinHovered ||
    moveCursorWanted(s)
  );
}

export function guidesVisible(s: CursorInputs): boolean {
  if (!s.guideLines || guidesSuppressed(s)) return false;
  if (s.reshaping) return s.reshapeHandleId !== 'rotate';
  if (s.textBoxOpen) return false;
  return GUIDE_TOOLS.has(s.tool);
}

/** Snaps a guide position onto a device pixel, so the line stays one pixel sharp. */
export function snapToDevicePixel(v: number, dpr: number): number {
  const r = Number.isFinite(dpr) && dpr > 0 ? dpr : 1;
  return Math.floor(v * r) / r;
}

/** The transform that puts a cursor of this kind with its hot spot on (x, y). */
export function cursorTransform(kind: CursorKind, scale: number, x: number, y: number): string {
  if (kind === 'eraser') return `translate(${x}px, ${y}px) translate(-50%, -50%)`;
  const hot = cursorHotspot(kind, scale);
  return `translate(${x - hot.x}px, ${y - hot.y}px)`;
}

export function eraserCursorSize(lineWidth: number): number {
  return eraserSize(lineWidth);
}

export interface CursorElements {
  cursor(): HTMLElement | null;
  horizontal(): HTMLElement | null;
  vertical(): HTMLElement | null;
}

/** Moves the drawn cursor and the guides; reads the kind and flags at call time. */
export class CursorMover {
  constructor(
    private readonly elements: CursorElements,
    private readonly inputs: () => CursorInputs,
    private readonly dpr: () => number,
    private readonly guidesShown: () => boolean,
  ) {}

  moveGuides(x: number, y: number): void {
    if (!this.guidesShown()) return;
    const r = this.dpr();
    const horizontal = this.elements.horizontal();
    const vertical = this.elements.vertical();
    if (horizontal) horizontal.style.transform = `translateY(${snapToDevicePixel(y, r)}px)`;
    if (vertical) vertical.style.transform = `translateX(${snapToDevicePixel(x, r)}px)`;
  }

  moveCursor(x: number, y: number): void {
    this.moveGuides(x, y);
    const element = this.elements.cursor();
    if (!element) return;
    const s = this.inputs();
    element.style.transform = cursorTransform(kindOf(s), s.cursorScale, x, y);
  }
}
