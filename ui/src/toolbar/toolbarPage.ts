// The toolbar window's page: a mirror of the overlay's drawing state, the panel's events
// turned into requests for the overlay page or into commands, and the window's own listeners.
import { reactive } from 'vue';
import { listen, type UnlistenFn } from '../shell/bridge';
import {
  command,
  type AppConfig,
  type GeneralConfig,
  type ThemePreference,
} from '../shell/commands';
import {
  emitToolbarAction,
  OVERLAY_POINTER_SCREEN,
  OVERLAY_STATE_REQUEST,
  OVERLAY_STATE_SYNC,
  sendOverlayEvent,
  TOOLBAR_DRAGGING,
  TOOLBAR_PANEL_HOVER,
  TOOLBAR_POINTER_UP,
  TOOLBAR_WINDOW_CLOSED,
  type OverlayStateSync,
  type ToolbarAction,
} from '../shell/overlayBridge';
import { applyAppTheme, watchSystemTheme } from '../shell/theme';
import {
  DEFAULT_LINE_WIDTH,
  isDefaultColorOrder,
  isPinned,
  normalizeColorOrder,
  normalizeTextOutline,
  PALETTE,
  resolveToolbarVisibility,
  type TextOutline,
} from '../shared/toolModel';
import { clampToolbarWindowIntoMonitor, restoreToolbarWindowPosition } from './toolbarWindow';

const PRESS_SUPPRESS_MS = 1200;
const DRAG_SUPPRESS_MS = 1600;

/** The overlay's mirrored state plus what only the toolbar page keeps. */
export interface ToolbarState extends OverlayStateSync {
  clearShortcut: string;
  zoomShortcut: string;
  colorOrder: string[];
  toolbarVisibility: string;
  pointer: { x: number; y: number };
  lastOverlayMode: string;
  /** The page body is shown only in drawing and click-through. */
  bodyVisible: boolean;
  theme: ThemePreference;
}

export function createToolbarState(): ToolbarState {
  return reactive<ToolbarState>({
    currentTool: 'pen',
    selectionMode: 'rect',
    currentColor: '#FFCC02',
    lineWidth: DEFAULT_LINE_WIDTH,
    textOutline: normalizeTextOutline(undefined),
    whiteboardMode: false,
    penetrationMode: false,
    canUndo: false,
    canRedo: false,
    canClear: false,
    zoomActive: false,
    clearShortcut: '',
    zoomShortcut: '',
    colorOrder: [...PALETTE],
    toolbarVisibility: 'space',
    // Not seen yet: no position, so nothing counts as under it (NaN compares false).
    pointer: { x: Number.NaN, y: Number.NaN },
    lastOverlayMode: 'hidden',
    bodyVisible: true,
    theme: 'dark',
  }) as ToolbarState;
}

export const toolbarPinned = (s: ToolbarState): boolean => isPinned(s.toolbarVisibility);

/** Replaces the mirror with what the overlay last said. */
export function applyOverlayStateSync(state: ToolbarState, payload: unknown): void {
  if (!payload || typeof payload !== 'object') return;
  const p = payload as Partial<OverlayStateSync>;
  if (typeof p.currentTool === 'string') state.currentTool = p.currentTool;
  if (typeof p.currentColor === 'string') state.currentColor = p.currentColor;
  if (typeof p.lineWidth === 'number') state.lineWidth = p.lineWidth;
  state.textOutline = normalizeTextOutline(p.textOutline);
  state.whiteboardMode = p.whiteboardMode === true;
  state.penetrationMode = p.penetrationMode === true;
  state.canUndo = p.canUndo === true;
  state.canRedo = p.canRedo === true;
  state.canClear = p.canClear === true;
  state.zoomActive = p.zoomActive === true;
  state.selectionMode = p.selectionMode === 'lasso' ? 'lasso' : 'rect';
}

function resolveTheme(value: unknown): ThemePreference {
  return value === 'light' || value === 'system' ? value : 'dark';
}

/** What the page takes from the configuration, at set-up and on every "config-changed". */
export function applyToolbarConfig(state: ToolbarState, config: Partial<AppConfig> | null): void {
  const general = config?.general;
  state.toolbarVisibility = resolveToolbarVisibility(general);
  const shortcuts = config?.shortcuts;
  state.clearShortcut = typeof shortcuts?.clearDrawing === 'string' ? shortcuts.clearDrawing : '';
  state.zoomShortcut = typeof shortcuts?.zoom === 'string' ? shortcuts.zoom : '';
  state.colorOrder = normalizeColorOrder(general?.colorOrder);
  state.theme = resolveTheme(general?.theme);
}

export function closeToolbarPopup(): void {
  sendOverlayEvent(TOOLBAR_DRAGGING, false);
  command('set_toolbar_popup', { visible: false, x: null, y: null }).catch((error: unknown) =>
    console.error('Failed to close toolbar popup:', error),
  );
  sendOverlayEvent(TOOLBAR_WINDOW_CLOSED);
}

const MINIMAL_GENERAL = {
  dragMode: 'off',
  preserveDrawings: false,
  whiteboardPreserveDrawings: true,
  angleSnapStep: 15,
} as unknown as GeneralConfig;

const sameOrder = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((c, i) => c === b[i]);

/** Shows the new order at once and stores it; the default order is stored as an empty list. */
export async function saveColorOrder(state: ToolbarState, list: readonly string[]): Promise<void> {
  const next = normalizeColorOrder(list);
  if (sameOrder(next, state.colorOrder)) return;
  const previous = state.colorOrder;
  state.colorOrder = next;
  try {
    const config = await command('get_config');
    const general: GeneralConfig = { ...(config?.general ?? MINIMAL_GENERAL) };
    general.colorOrder = isDefaultColorOrder(next) ? [] : next;
    await command('save_general', { general });
  } catch (error) {
    if (sameOrder(state.colorOrder, next)) state.colorOrder = previous;
    console.error('Failed to save color order:', error);
  }
}

export type PanelEvent =
  | ['selectTool', string]
  | ['selectColor', string]
  | ['updateLineWidth', number]
  | ['updateTextOutline', TextOutline]
  | ['reorderColors', string[]]
  | ['panelHover', boolean]
  | ['panelDrag', boolean]
  | [
      | 'undo'
      | 'redo'
      | 'clearAll'
      | 'toggleWhiteboard'
      | 'copy'
      | 'togglePin'
      | 'exitDrawing'
      | 'togglePenetration'
      | 'toggleZoom'
      | 'close',
    ];

const suppressPenetration = (durationMs: number) =>
  command('suppress_penetration', { durationMs }).catch(() => undefined);

/** What the page does with one of the panel's events. */
export function onPanelEvent(state: ToolbarState, event: PanelEvent): void {
  switch (event[0]) {
    case 'selectTool':
      emitToolbarAction({ type: 'selectTool', tool: event[1] });
      return;
    case 'selectColor':
      emitToolbarAction({ type: 'selectColor', color: event[1] });
      return;
    case 'updateLineWidth':
      emitToolbarAction({ type: 'updateLineWidth', width: event[1] });
      return;
    case 'updateTextOutline':
      emitToolbarAction({ type: 'updateTextOutline', textOutline: event[1] });
      return;
    case 'reorderColors':
      void saveColorOrder(state, event[1]);
      return;
    case 'togglePenetration':
      if (state.whiteboardMode) return;
      command('toggle_penetration_mode').catch((error: unknown) =>
        console.error('Failed to toggle penetration mode:', error),
      );
      return;
    case 'toggleZoom':
      if (!toolbarPinned(state)) closeToolbarPopup();
      command('toggle_zoom').catch((error: unknown) =>
        console.error('Failed to toggle zoom:', error),
      );
      return;
    case 'close':
      closeToolbarPopup();
      return;
    case 'panelHover':
      sendOverlayEvent(TOOLBAR_PANEL_HOVER, event[1]);
      return;
    case 'panelDrag':
      if (event[1]) void suppressPenetration(DRAG_SUPPRESS_MS);
      sendOverlayEvent(TOOLBAR_DRAGGING, event[1]);
      return;
    default:
      emitToolbarAction({ type: event[0] } as ToolbarAction);
  }
}

export interface ToolbarPageHooks {
  /** The panel's window size sync. */
  syncWindowSize(): void;
  /** The panel's probe of a screen point from the overlay. */
  probeScreenPoint(point: { x: number; y: number }): void;
  /** After the next render. */
  nextRender(): Promise<void>;
  onKeyDown(event: KeyboardEvent): void;
}

/** Sets the page up in its fixed order; returns the tear-down. */
export function setupToolbarPage(state: ToolbarState, hooks: ToolbarPageHooks) {
  let torn = false;
  const unlistens: UnlistenFn[] = [];
  const keep = (unlisten: UnlistenFn) => {
    if (torn) unlisten();
    else unlistens.push(unlisten);
  };

  const onPointerMove = (e: PointerEvent) => {
    state.pointer = { x: e.clientX, y: e.clientY };
  };
  const onPointerDown = () => void suppressPenetration(PRESS_SUPPRESS_MS);
  const onPointerEnd = () => {
    sendOverlayEvent(TOOLBAR_DRAGGING, false);
    sendOverlayEvent(TOOLBAR_POINTER_UP);
  };
  const onKeyDown = (e: KeyboardEvent) => hooks.onKeyDown(e);
  window.addEventListener('pointermove', onPointerMove, { passive: true });
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('pointerdown', onPointerDown, true);
  window.addEventListener('pointerup', onPointerEnd, true);
  window.addEventListener('pointercancel', onPointerEnd, true);

  let stopTheme: () => void = () => undefined;

  const onModeChanged = (mode: unknown) => {
    if (typeof mode !== 'string') return;
    const previous = state.lastOverlayMode;
    state.lastOverlayMode = mode;
    state.bodyVisible = mode !== 'hidden' && mode !== 'preserved';
    state.penetrationMode = mode === 'penetration';
    if (mode === 'drawing' && previous === 'hidden' && toolbarPinned(state)) {
      void clampToolbarWindowIntoMonitor();
    }
  };

  const subscriptions: readonly (readonly [string, (payload: unknown) => void])[] = [
    ['toolbar-window-positioned', () => hooks.syncWindowSize()],
    [OVERLAY_STATE_SYNC, (payload) => applyOverlayStateSync(state, payload)],
    [
      'config-changed',
      (payload) => {
        applyToolbarConfig(state, payload as Partial<AppConfig> | null);
        void applyAppTheme(state.theme);
      },
    ],
    [
      OVERLAY_POINTER_SCREEN,
      (payload) => {
        const p = payload as { x?: unknown; y?: unknown } | null;
        if (typeof p?.x === 'number' && typeof p.y === 'number') {
          hooks.probeScreenPoint({ x: p.x, y: p.y });
        }
      },
    ],
    ['overlay-mode-changed', onModeChanged],
  ];

  const ready = (async () => {
    try {
      const config = await command('get_config');
      applyToolbarConfig(state, config);
      void applyAppTheme(state.theme);
      if (!torn) stopTheme = watchSystemTheme(() => state.theme);
      if (toolbarPinned(state)) await restoreToolbarWindowPosition();
      await hooks.nextRender();
      hooks.syncWindowSize();
    } catch (error) {
      console.error('Failed to load toolbar config:', error);
    }
    for (const [name, handler] of subscriptions) {
      if (torn) return;
      try {
        keep(await listen(name, (event) => handler(event.payload)));
      } catch (error) {
        console.error(`Failed to listen for ${name}:`, error);
      }
    }
    if (!torn) sendOverlayEvent(OVERLAY_STATE_REQUEST);
  })();

  function teardown(): void {
    if (torn) return;
    torn = true;
    window.removeEventListener('pointermove', onPointerMove);
    window.removeEventListener('keydown', onKeyDown);
    window.removeEventListener('pointerdown', onPointerDown, true);
    window.removeEventListener('pointerup', onPointerEnd, true);
    window.removeEventListener('pointercancel', onPointerEnd, true);
    stopTheme();
    for (const unlisten of unlistens.splice(0)) unlisten();
  }

  return { ready, teardown };
}
