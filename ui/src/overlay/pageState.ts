// The overlay page's own state beside the drawing store, with its start values. It lives as
// long as the page; the key handler and the toolbar mirror read it by these names.
import { reactive } from 'vue';
import type { Pt } from './engine/geometry';
import type { DrawingAction } from './engine/model';
import type {
  DefaultEntryMode,
  DragMode,
  PenCursorStyle,
  WhiteboardBackground,
} from '../shared/generalSettings';
import { normalizeTextOutline, PALETTE, type TextOutline } from '../shared/toolModel';
import type { ZoomPhase } from './cursor';

export type OverlayMode = 'hidden' | 'drawing' | 'penetration' | 'preserved';
export type ThemeChoice = 'dark' | 'light' | 'system';

export const OVERLAY_MODES: readonly OverlayMode[] = [
  'hidden',
  'drawing',
  'penetration',
  'preserved',
];

export interface OverlayPageState {
  active: boolean;
  penetrationMode: boolean;
  preservedMode: boolean;
  lastOverlayMode: OverlayMode;
  whiteboardMode: boolean;
  defaultEntryMode: DefaultEntryMode;
  whiteboardBackground: WhiteboardBackground;
  toolbarVisibility: string;
  showToolbarPopup: boolean;
  pointerOverToolbar: boolean;
  toolbarDragging: boolean;
  toolbarHiddenForZoom: boolean;
  hoveredPinLabel: string | null;
  screenGrabActive: boolean;
  /** One clipboard copy at a time, whichever path asked for it. */
  copyInProgress: boolean;
  textBoxPos: Pt | null;
  textBoxColor: string;
  textBoxFontSize: number;
  textBoxRotation: number;
  textBoxStretchX: number;
  textBoxWidthPx: number;
  textBoxInitialText: string;
  textBoxOutline: TextOutline;
  editedTextAction: DrawingAction | null;
  textOutline: TextOutline;
  colorOrder: string[];
  dragMode: DragMode;
  penCursorStyle: PenCursorStyle;
  crosshairCursorStyle: 'crosshair' | 'dot';
  guideLines: boolean;
  cursorScale: number;
  autoRevertToPen: boolean;
  preserveDrawings: boolean;
  whiteboardPreserveDrawings: boolean;
  theme: ThemeChoice;
  zoomPhase: ZoomPhase;
  layoutReady: boolean;
  pointerSeeded: boolean;
  /** A pointer button is held on the overlay (the key handler reads it). */
  pointerHeld: boolean;
  mousePos: Pt;
}

export function createPageState(): OverlayPageState {
  return reactive<OverlayPageState>({
    active: false,
    penetrationMode: false,
    preservedMode: false,
    lastOverlayMode: 'hidden',
    whiteboardMode: false,
    defaultEntryMode: 'screen',
    whiteboardBackground: 'white',
    toolbarVisibility: 'space',
    showToolbarPopup: false,
    pointerOverToolbar: false,
    toolbarDragging: false,
    toolbarHiddenForZoom: false,
    hoveredPinLabel: null,
    screenGrabActive: false,
    copyInProgress: false,
    textBoxPos: null,
    textBoxColor: '#FF0000',
    textBoxFontSize: 24,
    textBoxRotation: 0,
    textBoxStretchX: 1,
    textBoxWidthPx: 0,
    textBoxInitialText: '',
    textBoxOutline: normalizeTextOutline(undefined),
    editedTextAction: null,
    textOutline: normalizeTextOutline(undefined),
    colorOrder: [...PALETTE],
    dragMode: 'off',
    penCursorStyle: 'pen',
    crosshairCursorStyle: 'crosshair',
    guideLines: false,
    cursorScale: 100,
    autoRevertToPen: false,
    preserveDrawings: false,
    whiteboardPreserveDrawings: true,
    theme: 'dark',
    zoomPhase: 'off',
    layoutReady: false,
    pointerSeeded: true,
    pointerHeld: false,
    mousePos: { x: 0, y: 0 },
  }) as OverlayPageState;
}

export const sessionActive = (s: OverlayPageState): boolean => s.active || s.penetrationMode;
export const toolbarPinned = (s: OverlayPageState): boolean => s.toolbarVisibility === 'always';
export const zoomActive = (s: OverlayPageState): boolean => s.zoomPhase !== 'off';
export const textBoxOpen = (s: OverlayPageState): boolean => s.textBoxPos !== null;
