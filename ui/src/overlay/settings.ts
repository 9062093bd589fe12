// Applying the configuration's general block to the page and the store, key by key. A missing
// block or key takes its default.
import {
  resolveAutoRevertToPen,
  resolveDefaultEntryMode,
  resolveDragMode,
  resolveEraserMode,
  resolveInkTaper,
  resolveLaserMode,
  resolveWhiteboardBackground,
  snapCursorScale,
} from '../shared/generalSettings';
import {
  normalizeColorOrder,
  normalizeLineWidths,
  resolveToolbarVisibility,
} from '../shared/toolModel';
import type { PageContext } from './context';
import type { ThemeChoice } from './pageState';

export type GeneralBlock = Record<string, unknown>;

export interface ApplyOptions {
  /** At set-up the stored widths are taken too; later they stay the page's own. */
  initial: boolean;
  applyTheme(theme: ThemeChoice): void;
}

export function resolveTheme(value: unknown): ThemeChoice {
  return value === 'light' || value === 'system' ? value : 'dark';
}

type KeyRule = (g: GeneralBlock, ctx: PageContext, options: ApplyOptions) => void;

const RULES: readonly KeyRule[] = [
  (g, { page }) => {
    page.dragMode = resolveDragMode(g);
  },
  (g, { page, parts }) => {
    page.toolbarVisibility = resolveToolbarVisibility(g);
    parts.applyToolbarVisibility?.(page.toolbarVisibility);
  },
  (g, { page }) => {
    page.defaultEntryMode = resolveDefaultEntryMode(g.defaultEntryMode);
  },
  (g, { page }) => {
    page.whiteboardBackground = resolveWhiteboardBackground(g.whiteboardBackground);
  },
  (g, { store }) => store.setEraserMode(resolveEraserMode(g.eraserMode)),
  (g, { store }) => store.setLaserMode(resolveLaserMode(g.laserMode)),
  (g, { page }) => {
    page.penCursorStyle = g.penCursorStyle === 'dot' ? 'dot' : 'pen';
  },
  (g, { page }) => {
    page.crosshairCursorStyle = g.crosshairCursorStyle === 'dot' ? 'dot' : 'crosshair';
  },
  (g, { store, parts }) => {
    // The page's own change waits to be saved: the stored value is older.
    if (parts.selectionModeSavePending?.()) return;
    store.setSelectionMode(g.selectionMode === 'lasso' ? 'lasso' : 'rect');
  },
  (g, { page }) => {
    page.cursorScale = snapCursorScale(g.cursorScale);
  },
  (g, { page }) => {
    page.colorOrder = normalizeColorOrder(g.colorOrder);
  },
  (g, { page }) => {
    page.autoRevertToPen = resolveAutoRevertToPen(g.autoRevertToPen);
  },
  (g, { store }) => store.setInkTaper(resolveInkTaper(g.inkTaper)),
  (g, { store }, options) => {
    if (options.initial) store.setLineWidths(normalizeLineWidths(g.lineWidths));
  },
  (g, { page }) => {
    page.preserveDrawings = g.preserveDrawings === true;
  },
  (g, { page }) => {
    page.whiteboardPreserveDrawings = g.whiteboardPreserveDrawings !== false;
  },
  (g, { store }) =>
    store.setAngleSnapStep(typeof g.angleSnapStep === 'number' ? g.angleSnapStep : 15),
  (g, { store }) => store.setReverseArrowDirection(g.reverseArrowDirection === true),
  (g, { page }) => {
    page.guideLines = g.guideLines === true;
  },
  (g, { page }, options) => {
    page.theme = resolveTheme(g.theme);
    options.applyTheme(page.theme);
  },
];

export function applySettings(general: unknown, ctx: PageContext, options: ApplyOptions): void {
  const g = (general && typeof general === 'object' ? general : {}) as GeneralBlock;
  for (const rule of RULES) rule(g, ctx, options);
}
