import { beforeEach, describe, expect, it, vi } from 'vitest';
import { core } from '../../tests/fakeBridge';
import { testPage, type TestPage } from './pageTesting';
import { applySettings, type ApplyOptions } from './settings';

vi.mock('../shell/bridge', () => import('../../tests/fakeBridge'));

let tp: TestPage;
let themes: string[];
let options: ApplyOptions;

beforeEach(() => {
  core.reset();
  tp = testPage();
  themes = [];
  options = { initial: true, applyTheme: (theme) => themes.push(theme) };
});

/** What applySettings sets, read back from the page and the store. */
function applied() {
  const { page, store } = tp;
  return {
    dragMode: page.dragMode,
    toolbarVisibility: page.toolbarVisibility,
    defaultEntryMode: page.defaultEntryMode,
    whiteboardBackground: page.whiteboardBackground,
    eraserMode: store.eraserMode.value,
    laserMode: store.laserMode.value,
    penCursorStyle: page.penCursorStyle,
    crosshairCursorStyle: page.crosshairCursorStyle,
    selectionMode: store.selectionMode.value,
    cursorScale: page.cursorScale,
    autoRevertToPen: page.autoRevertToPen,
    lineWidths: store.lineWidths.value,
    preserveDrawings: page.preserveDrawings,
    whiteboardPreserveDrawings: page.whiteboardPreserveDrawings,
    angleSnapStep: store.angleSnapStep.value,
    guideLines: page.guideLines,
    theme: page.theme,
  };
}

const DEFAULTS = {
  dragMode: 'off',
  toolbarVisibility: 'space',
  defaultEntryMode: 'screen',
  whiteboardBackground: 'white',
  eraserMode: 'stroke',
  laserMode: 'trail',
  penCursorStyle: 'pen',
  crosshairCursorStyle: 'crosshair',
  selectionMode: 'rect',
  cursorScale: 100,
  autoRevertToPen: false,
  lineWidths: { stroke: 3.25, highlighter: 3.25, eraser: 3.25, text: 3.25 },
  preserveDrawings: false,
  whiteboardPreserveDrawings: true,
  angleSnapStep: 15,
  guideLines: false,
  theme: 'dark',
};

describe('applySettings', () => {
  it.each([null, undefined, 'text', {}])('a missing block (%s) takes every default', (general) => {
    tp.page.guideLines = true;
    tp.page.cursorScale = 200;
    applySettings(general, tp.ctx, options);
    expect(applied()).toEqual(DEFAULTS);
    expect(themes).toEqual(['dark']);
  });

  it.each([
    // key and stored value, what the page takes
    [{ dragMode: 'hover' }, { dragMode: 'hover' }],
    [{ enableDragging: true, dragRequiresModifier: true }, { dragMode: 'modifier' }],
    [{ enableDragging: true }, { dragMode: 'hover' }],
    [{ toolbarVisibility: 'always' }, { toolbarVisibility: 'always' }],
    [{ defaultEntryMode: 'whiteboard' }, { defaultEntryMode: 'whiteboard' }],
    [{ whiteboardBackground: 'black' }, { whiteboardBackground: 'black' }],
    [{ whiteboardBackground: 'grey' }, { whiteboardBackground: 'white' }],
    [{ eraserMode: 'object' }, { eraserMode: 'object' }],
    [{ laserMode: 'writing' }, { laserMode: 'writing' }],
    [{ laserMode: 'other' }, { laserMode: 'trail' }],
    [{ penCursorStyle: 'dot' }, { penCursorStyle: 'dot' }],
    [{ crosshairCursorStyle: 'dot' }, { crosshairCursorStyle: 'dot' }],
    [{ selectionMode: 'lasso' }, { selectionMode: 'lasso' }],
    [{ cursorScale: 137.5 }, { cursorScale: 125 }],
    [{ cursorScale: 175 }, { cursorScale: 150 }],
    [{ cursorScale: 'big' }, { cursorScale: 100 }],
    [{ autoRevertToPen: true }, { autoRevertToPen: true }],
    [
      { lineWidths: { stroke: 920, highlighter: 251, eraser: 5, text: 1 } },
      { lineWidths: { stroke: 9.2, highlighter: 2.51, eraser: 5.47, text: 1.15 } },
    ],
    [{ preserveDrawings: true }, { preserveDrawings: true }],
    [{ whiteboardPreserveDrawings: false }, { whiteboardPreserveDrawings: false }],
    [{ angleSnapStep: 45 }, { angleSnapStep: 45 }],
    [{ angleSnapStep: 400 }, { angleSnapStep: 90 }],
    [{ angleSnapStep: 'x' }, { angleSnapStep: 15 }],
    [{ guideLines: true }, { guideLines: true }],
    [{ theme: 'light' }, { theme: 'light' }],
    [{ theme: 'system' }, { theme: 'system' }],
    [{ theme: 'Dark' }, { theme: 'dark' }],
  ])('%o gives %o', (general, want) => {
    applySettings(general, tp.ctx, options);
    expect(applied()).toEqual({ ...DEFAULTS, ...want });
  });

  it('a later change keeps the page widths and applies the theme again', () => {
    applySettings({ lineWidths: { stroke: 920 } }, tp.ctx, options);
    applySettings({ lineWidths: { stroke: 115 }, theme: 'light' }, tp.ctx, {
      ...options,
      initial: false,
    });
    expect(tp.store.lineWidths.value.stroke).toBe(9.2);
    expect(themes).toEqual(['dark', 'light']);
  });

  it('a selection mode the page is still saving is not overwritten', () => {
    tp.store.setSelectionMode('lasso');
    tp.parts.selectionModeSavePending = () => true;
    applySettings({ selectionMode: 'rect' }, tp.ctx, options);
    expect(tp.store.selectionMode.value).toBe('lasso');
  });

  it('ink taper follows the setting, on when absent', () => {
    const taper = vi.spyOn(tp.store, 'setInkTaper');
    applySettings({ inkTaper: false }, tp.ctx, options);
    applySettings({}, tp.ctx, options);
    expect(taper.mock.calls).toEqual([[false], [true]]);
  });
});
