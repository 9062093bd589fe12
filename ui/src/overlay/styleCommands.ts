// The small commands the keyboard and the toolbar share: tool and shape styles, stamps and
// selection, each with its tip and its event; the styles that are user settings are written
// back to the configuration.
import { recordAction } from '../shell/diagnostics';
import { t } from '../shell/i18n';
import { valueToText } from '../shell/text';
import { toggleEraserMode, type EraserMode } from '../shared/generalSettings';
import {
  cycleDash,
  cycleFill,
  isCrosshairTool,
  nextPaletteColor,
  type DashStyle,
  type ToolId,
} from '../shared/toolModel';
import type { PageContext } from './context';
import { settingsWrites } from './generalWrite';

export const SELECTION_MODE_SAVE_DELAY_MS = 250;

export type CommandReason = 'keyboard' | 'toolbar';

export interface SaveTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const join = (...texts: string[]): string => texts.join(' · ');

export function dashTip(style: DashStyle): string {
  if (style === 'dashed') return t('tools.strokeDashed');
  if (style === 'dotted') return t('tools.strokeDotted');
  return t('tools.strokeSolid');
}

export function fillTip(level: number): string {
  if (level <= 0) return t('tools.shapeOutline');
  if (level >= 1) return t('tools.shapeFilled');
  return t('tools.shapeFillLevel', { percent: Math.round(level * 100) });
}

const borderTip = (borderless: boolean): string =>
  t(borderless ? 'tools.shapeBorderOff' : 'tools.shapeBorderOn');

export function createStyleCommands(ctx: PageContext, timers: SaveTimers) {
  const { page, store, toast } = ctx;
  const selected = () => store.selectedActions.value;
  const busy = () =>
    store.isDrawing.value || ctx.pointer.flags.marqueeActive || ctx.pointer.flags.dragInProgress;

  function saveSetting<K extends 'eraserMode' | 'penCursorStyle' | 'crosshairCursorStyle'>(
    key: K,
    value: string,
    failure: { log: string; event: string; field: string },
  ): void {
    settingsWrites.set(key, value as never).catch((error: unknown) => {
      console.error(failure.log, error);
      recordAction(failure.event, { [failure.field]: value, error: valueToText(error) }, 'error');
    });
  }

  // Colour.
  function cycleColor(direction: number, reason: CommandReason = 'keyboard'): void {
    if (selected().length > 0) {
      store.cycleSelectedColor(Math.sign(direction) || 1, page.colorOrder);
      toast.showColor(store.currentColor.value);
      recordAction('color cycled', { reason, direction, target: 'selection' });
      return;
    }
    store.currentColor.value = nextPaletteColor(
      page.colorOrder,
      store.currentColor.value,
      direction,
    );
    toast.showColor(store.currentColor.value);
  }

  // Tips.
  const showToolTip = (tool: ToolId) => toast.showTool(tool);
  const showPenTip = () =>
    toast.showMessage(
      join(
        t('tools.pen'),
        t(page.penCursorStyle === 'dot' ? 'tools.penCursorDot' : 'tools.penCursorPen'),
      ),
    );
  const showEraserTip = () =>
    toast.showMessage(
      join(
        t('tools.eraser'),
        t(
          store.eraserMode.value === 'object'
            ? 'settings.eraserModeObject'
            : 'settings.eraserModeStroke',
        ),
      ),
    );
  function showCrosshairTip(): void {
    const tool = store.currentTool.value;
    const name = t(`tools.${isCrosshairTool(tool) ? tool : 'arrow'}`);
    const style =
      page.crosshairCursorStyle === 'dot'
        ? 'tools.crosshairCursorDot'
        : 'tools.crosshairCursorCrosshair';
    toast.showMessage(join(name, t(style)));
  }
  const showStampTip = () =>
    toast.showMessage(
      t(store.currentStampKind() === 'letter' ? 'tools.stampLetter' : 'tools.stampNumber'),
    );
  const showSelectionTip = () =>
    toast.showMessage(
      t(
        store.selectionMode.value === 'lasso'
          ? 'overlay.selectionModeLasso'
          : 'overlay.selectionModeRect',
      ),
    );

  // Styles that are settings.
  function cycleEraserMode(reason: CommandReason = 'keyboard'): void {
    const mode = toggleEraserMode(store.eraserMode.value as EraserMode);
    store.setEraserMode(mode);
    showEraserTip();
    recordAction('eraser mode cycled', { mode, reason });
    saveSetting('eraserMode', mode, {
      log: 'Failed to save eraser mode:',
      event: 'eraser mode save failed',
      field: 'mode',
    });
  }

  function cyclePenCursorStyle(reason: CommandReason = 'keyboard'): void {
    const style = page.penCursorStyle === 'dot' ? 'pen' : 'dot';
    page.penCursorStyle = style;
    showPenTip();
    recordAction('pen cursor style cycled', { style, reason });
    saveSetting('penCursorStyle', style, {
      log: 'Failed to save pen cursor style:',
      event: 'pen cursor style save failed',
      field: 'style',
    });
  }

  function cycleCrosshairCursorStyle(reason: CommandReason = 'keyboard'): void {
    const style = page.crosshairCursorStyle === 'dot' ? 'crosshair' : 'dot';
    page.crosshairCursorStyle = style;
    showCrosshairTip();
    recordAction('crosshair cursor style cycled', { style, reason });
    saveSetting('crosshairCursorStyle', style, {
      log: 'Failed to save crosshair cursor style:',
      event: 'crosshair cursor style save failed',
      field: 'style',
    });
  }

  // Shape styles.
  function cycleShapeDash(direction = 1, reason: CommandReason = 'keyboard'): void {
    if (store.cycleSelectedDashStyle(direction)) {
      const style = store.shapeDashStyle.value;
      toast.showMessage(dashTip(style));
      recordAction('shape dash cycled', { style, direction, reason, target: 'selection' });
      return;
    }
    const style = cycleDash(store.shapeDashStyle.value, direction < 0 ? -1 : 1);
    store.setShapeDashStyle(style);
    toast.showMessage(dashTip(style));
    recordAction('shape dash cycled', { style, direction, reason });
  }

  function cycleShapeFill(direction = 1, reason: CommandReason = 'keyboard'): void {
    if (!store.isDrawing.value) {
      if (store.cycleSelectedFill(direction)) {
        const fill = store.shapeFill.value;
        toast.showMessage(fillTip(fill));
        recordAction('shape fill cycled', { fill, direction, reason, target: 'selection' });
        return;
      }
      if (selected().length > 0) return;
    }
    if (store.shapeFillMode.value === 'mosaic') {
      store.setShapeFill(1);
      toast.showMessage(fillTip(1));
      recordAction('shape fill cycled', { fill: 1, direction, reason, target: 'mosaic' });
      return;
    }
    const fill = cycleFill(store.shapeFill.value, direction < 0 ? -1 : 1);
    store.setShapeFill(fill);
    toast.showMessage(fillTip(fill));
    recordAction('shape fill cycled', { fill, direction, reason });
  }

  function toggleShapeBorder(reason: CommandReason = 'keyboard'): void {
    if (!store.isDrawing.value) {
      const result = store.toggleSelectedBorder();
      if (result === 'needsFill') {
        toast.showMessage(t('tools.shapeBorderNeedsFill'));
        return;
      }
      if (result !== 'none') {
        const borderless = result === 'borderless';
        toast.showMessage(borderTip(borderless));
        recordAction('shape border toggled', { borderless, reason, target: 'selection' });
        return;
      }
      if (selected().length > 0) return;
    }
    const borderless = !store.shapeBorderless.value;
    if (!store.setShapeBorderless(borderless)) {
      toast.showMessage(t('tools.shapeBorderNeedsFill'));
      return;
    }
    toast.showMessage(borderTip(borderless));
    recordAction('shape border toggled', { borderless, reason });
  }

  let mosaicInFlight = false;
  async function toggleShapeMosaic(reason: CommandReason = 'keyboard'): Promise<void> {
    if (page.whiteboardMode) {
      toast.showMessage(t('tools.shapeMosaicUnsupported'));
      recordAction('shape mosaic refused', { reason, whiteboard: true });
      return;
    }
    if (mosaicInFlight) return;
    mosaicInFlight = true;
    let result: 'mosaic' | 'unsupported' | 'none';
    try {
      result = await store.toggleShapeMosaic();
    } finally {
      mosaicInFlight = false;
    }
    if (result === 'unsupported') {
      toast.showMessage(t('tools.shapeMosaicUnsupported'));
      recordAction('shape mosaic refused', { reason });
    } else if (result === 'mosaic') {
      toast.showMessage(t('tools.shapeMosaicOn'));
      recordAction('shape mosaic armed', { reason });
    }
  }

  // Stamps.
  function cycleStampKind(): void {
    store.toggleStampKind();
    showStampTip();
  }

  function resetStampCounter(reason: CommandReason = 'keyboard'): void {
    const next = store.resetStampCounter();
    toast.showMessage(t('tools.stampReset', { label: next }));
    recordAction('stamp counter reset', { reason, kind: store.currentStampKind(), next });
  }

  // Selection.
  function toSelectTool(): void {
    if (store.currentTool.value !== 'select') store.currentTool.value = 'select';
  }

  function selectedAllTip(reason: CommandReason, count: number): void {
    recordAction('selection all', { reason, count });
    toast.showMessage(
      count === 0 ? t('overlay.nothingToSelect') : t('overlay.selectedAll', { count }),
    );
  }

  function selectAllWithTip(reason: CommandReason): number {
    if (busy()) return 0;
    const before = [...selected()];
    const count = store.selectAll();
    if (count > 0) toSelectTool();
    store.pushSelectionUndo(before);
    selectedAllTip(reason, count);
    return count;
  }

  function toggleSelectAllWithTip(reason: CommandReason): number {
    if (busy()) return 0;
    const before = [...selected()];
    const { count, cleared } = store.toggleSelectAll();
    if (!cleared && count > 0) toSelectTool();
    store.pushSelectionUndo(before);
    if (cleared) {
      ctx.pointer.flags.handleHover = false;
      ctx.pointer.flags.selectionMoveHover = false;
      recordAction('selection cleared', { reason, shortcut: 'v v' });
      toast.showMessage(t('overlay.selectionCleared'));
      return 0;
    }
    selectedAllTip(reason, count);
    return count;
  }

  // The selection mode is saved 250 ms after the last change; meanwhile a "config-changed"
  // must not put the stored, older mode back.
  let modePending = false;
  let modeToken = 0;
  let modeTimer: unknown = null;
  let modeWaiting: 'rect' | 'lasso' | null = null;

  async function saveSelectionMode(mode: 'rect' | 'lasso', token: number): Promise<void> {
    try {
      await settingsWrites.set('selectionMode', mode);
    } catch (error) {
      console.error('Failed to save selection mode:', error);
      recordAction('selection mode save failed', { mode, error: valueToText(error) }, 'error');
    }
    if (token === modeToken) modePending = false;
  }

  function scheduleSaveSelectionMode(mode: 'rect' | 'lasso'): void {
    modePending = true;
    const token = ++modeToken;
    modeWaiting = mode;
    if (modeTimer !== null) timers.clearTimeout(modeTimer);
    modeTimer = timers.setTimeout(() => {
      modeTimer = null;
      modeWaiting = null;
      if (token === modeToken) void saveSelectionMode(mode, token);
    }, SELECTION_MODE_SAVE_DELAY_MS);
  }

  function flushSelectionModeSave(): void {
    if (modeTimer === null || modeWaiting === null) return;
    timers.clearTimeout(modeTimer);
    modeTimer = null;
    modeWaiting = null;
    void saveSelectionMode(store.selectionMode.value, modeToken);
  }

  function cycleSelectionModeWithTip(reason: CommandReason): boolean {
    if (busy()) return false;
    const mode = store.cycleSelectionMode();
    recordAction('selection mode cycled', { reason, mode });
    showSelectionTip();
    scheduleSaveSelectionMode(mode);
    return true;
  }

  return {
    cycleColor,
    showToolTip,
    showPenTip,
    showEraserTip,
    showCrosshairTip,
    showStampTip,
    showSelectionTip,
    cycleEraserMode,
    cyclePenCursorStyle,
    cycleCrosshairCursorStyle,
    cycleShapeDash,
    cycleShapeFill,
    toggleShapeBorder,
    toggleShapeMosaic,
    cycleStampKind,
    resetStampCounter,
    selectAllWithTip,
    toggleSelectAllWithTip,
    cycleSelectionModeWithTip,
    scheduleSaveSelectionMode,
    flushSelectionModeSave,
    selectionModeSavePending: () => modePending,
    scheduleSaveLineWidths: () => ctx.widthSave.schedule(),
    flushLineWidthSave: () => ctx.widthSave.flush(),
  };
}

export type StyleCommands = ReturnType<typeof createStyleCommands>;
