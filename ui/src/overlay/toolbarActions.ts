// What the overlay page does with a request from the toolbar window: record it, apply it the
// way the keyboard would, then send the toolbar a fresh snapshot.
import { command } from '../shell/commands';
import { recordAction } from '../shell/diagnostics';
import type { ToolbarAction } from '../shell/overlayBridge';
import { isCrosshairTool, normalizeTextOutline, type ToolId } from '../shared/toolModel';
import type { PageContext } from './context';
import { textBoxOpen, zoomActive } from './pageState';

const REASON = 'toolbar' as const;

const ACTION_TYPES = new Set<string>([
  'selectTool',
  'selectColor',
  'updateLineWidth',
  'updateTextOutline',
  'undo',
  'redo',
  'clearAll',
  'toggleWhiteboard',
  'copy',
  'togglePin',
  'exitDrawing',
  'copyShortcut',
  'paste',
  'selectAll',
  'togglePenetration',
]);

/** The action a "toolbar-action" payload names, or null for anything else. */
export function parseToolbarAction(payload: unknown): ToolbarAction | null {
  if (!payload || typeof payload !== 'object') return null;
  const { type } = payload as { type?: unknown };
  if (typeof type !== 'string' || !ACTION_TYPES.has(type)) return null;
  const a = payload as Record<string, unknown>;
  if (type === 'selectTool' && typeof a.tool !== 'string') return null;
  if (type === 'selectColor' && typeof a.color !== 'string') return null;
  if (type === 'updateLineWidth' && (typeof a.width !== 'number' || !Number.isFinite(a.width))) {
    return null;
  }
  return payload as ToolbarAction;
}

/** The diagnostic event of an action: its message and detail. */
export function actionEvent(
  action: ToolbarAction,
  whiteboard: boolean,
): [string, Record<string, unknown>] {
  const reason = REASON;
  switch (action.type) {
    case 'selectTool':
      return ['tool selected', { reason, tool: action.tool }];
    case 'selectAll':
      return ['selection all requested', { reason }];
    case 'selectColor':
      return ['color selected', { reason, color: action.color }];
    case 'updateLineWidth':
      return ['line width changed', { reason, width: action.width }];
    case 'updateTextOutline':
      return ['text outline changed', { reason, textOutline: action.textOutline }];
    case 'undo':
      return ['undo', { reason }];
    case 'redo':
      return ['redo', { reason }];
    case 'clearAll':
      return ['canvas cleared', { reason }];
    case 'toggleWhiteboard':
      return ['whiteboard toggle requested', { reason }];
    case 'copy':
      return ['copy requested', { reason, mode: whiteboard ? 'whiteboard' : 'screen' }];
    case 'copyShortcut':
      return ['copy requested', { reason, mode: 'selection-or-screen' }];
    case 'paste':
      return ['paste requested', { reason, mode: 'keyboard' }];
    case 'togglePenetration':
      return ['toggle penetration requested', { reason }];
    case 'togglePin':
      return ['toolbar pin toggle requested', { reason }];
    case 'exitDrawing':
      return ['exit drawing requested', { reason }];
  }
}

/** The overlay's tool, style, copy, whiteboard and exit commands the toolbar reaches. */
export interface ToolbarCommands {
  cycleStampKind(): void;
  cyclePenCursorStyle(reason: 'toolbar'): void;
  cycleEraserMode(reason: 'toolbar'): void;
  cycleCrosshairCursorStyle(reason: 'toolbar'): void;
  cycleSelectionModeWithTip(reason: 'toolbar'): boolean;
  selectAllWithTip(reason: 'toolbar'): number;
  showPenTip(): void;
  showEraserTip(): void;
  showCrosshairTip(): void;
  showStampTip(): void;
  showSelectionTip(): void;
  copyButton(reason: string): void;
  copySelectionOrScreen(reason: string): unknown;
  paste(reason: string): void;
  toggleWhiteboard(): void;
  exitDrawing(reason: string): void;
}

export function createToolbarActions(
  ctx: PageContext,
  commands: Partial<ToolbarCommands>,
  toggleToolbarPin: () => Promise<void>,
) {
  const { page, store, toast } = ctx;
  const parts = commands;

  /** Click-through ends first (the native switch awaited), so the change lands on drawing. */
  async function leavePenetrationIfNeeded(): Promise<void> {
    if (!page.penetrationMode) return;
    try {
      await command('exit_penetration_mode');
    } catch (error) {
      console.error('Failed to exit penetration mode:', error);
    }
  }

  function selectWithTip(tool: ToolId, tip: (() => void) | undefined): void {
    store.currentTool.value = tool;
    if (tip) tip();
    else toast.showTool(tool);
  }

  function selectTool(tool: string): void {
    const current = store.currentTool.value;
    const again = current === tool;
    switch (tool) {
      case 'stamp':
        if (again) parts.cycleStampKind?.();
        else selectWithTip(tool, parts.showStampTip);
        return;
      case 'pen':
        if (again) parts.cyclePenCursorStyle?.(REASON);
        else selectWithTip(tool, parts.showPenTip);
        return;
      case 'eraser':
        if (again) parts.cycleEraserMode?.(REASON);
        else selectWithTip(tool, parts.showEraserTip);
        return;
      case 'select':
        if (again) parts.cycleSelectionModeWithTip?.(REASON);
        else selectWithTip(tool, parts.showSelectionTip);
        return;
      case 'highlighter':
      case 'text':
        selectWithTip(tool, undefined);
        return;
      default:
        if (!isCrosshairTool(tool)) return;
        if (again) parts.cycleCrosshairCursorStyle?.(REASON);
        else selectWithTip(tool as ToolId, parts.showCrosshairTip);
    }
  }

  async function apply(action: ToolbarAction): Promise<void> {
    const { pointer } = ctx;
    switch (action.type) {
      case 'selectAll':
        if (store.isDrawing.value || pointer.flags.dragInProgress || pointer.flags.marqueeActive) {
          return;
        }
        await leavePenetrationIfNeeded();
        parts.selectAllWithTip?.(REASON);
        return;
      case 'selectTool':
        if (store.isDrawing.value) return;
        await leavePenetrationIfNeeded();
        selectTool(action.tool);
        return;
      case 'selectColor':
        await leavePenetrationIfNeeded();
        store.setSelectedColor(action.color);
        store.currentColor.value = action.color;
        toast.showColor(action.color);
        return;
      case 'updateLineWidth':
        await leavePenetrationIfNeeded();
        store.setSelectedLineWidth?.(action.width);
        store.lineWidth.value = action.width;
        ctx.widthSave.schedule();
        return;
      case 'updateTextOutline': {
        await leavePenetrationIfNeeded();
        const outline = normalizeTextOutline(action.textOutline);
        page.textOutline = outline;
        if (textBoxOpen(page)) page.textBoxOutline = { ...outline };
        return;
      }
      case 'undo':
        store.undo();
        return;
      case 'redo':
        store.redo();
        return;
      case 'clearAll':
        if (
          store.isDrawing.value ||
          pointer.flags.dragInProgress ||
          pointer.capturedPointerId !== null
        ) {
          pointer.finishInteractions();
        }
        store.clearAll();
        return;
      case 'toggleWhiteboard':
        if (!zoomActive(page)) parts.toggleWhiteboard?.();
        return;
      case 'copy':
        parts.copyButton?.(REASON);
        return;
      case 'copyShortcut':
        parts.copySelectionOrScreen?.(REASON);
        return;
      case 'paste':
        parts.paste?.(REASON);
        return;
      case 'togglePenetration':
        if (page.whiteboardMode) return;
        await command('toggle_penetration_mode').catch((error: unknown) =>
          console.error('Failed to toggle penetration mode:', error),
        );
        return;
      case 'togglePin':
        await toggleToolbarPin();
        return;
      case 'exitDrawing':
        parts.exitDrawing?.(REASON);
        return;
    }
  }

  async function handleToolbarAction(payload: unknown): Promise<void> {
    const action = parseToolbarAction(payload);
    if (!action) return;
    const [message, detail] = actionEvent(action, page.whiteboardMode);
    recordAction(message, detail);
    await apply(action);
    ctx.syncOverlayState();
  }

  return { handleToolbarAction, leavePenetrationIfNeeded };
}
