import { describe, expect, it } from 'vitest';
import { generalStateFromConfig, initialGeneralState, shortcutsFromConfig } from './pageState';

describe('the settings page state', () => {
  it('starts from the defaults before any configuration', () => {
    expect(initialGeneralState()).toEqual({
      theme: 'dark',
      dragMode: 'off',
      defaultEntryMode: 'screen',
      whiteboardBackground: 'white',
      eraserMode: 'stroke',
      laserMode: 'trail',
      cursorScale: 100,
      autoRevertToPen: false,
      inkTaper: true,
      reverseArrowDirection: false,
      guideLines: false,
      preserveDrawings: false,
      whiteboardPreserveDrawings: true,
      angleSnapStep: 15,
      autoStart: true,
    });
  });

  it.each([
    // a general block, and the values it changes
    [{ theme: 'light' }, { theme: 'light' }],
    [{ theme: 'system' }, { theme: 'system' }],
    [{ theme: 'sepia' }, { theme: 'dark' }],
    [{ enableDragging: false, dragRequiresModifier: true }, { dragMode: 'off' }],
    [{ enableDragging: true, dragRequiresModifier: true }, { dragMode: 'modifier' }],
    [{ enableDragging: true }, { dragMode: 'hover' }],
    [{ dragMode: 'hover', enableDragging: false }, { dragMode: 'hover' }],
    [
      { whiteboardBackground: 'black', defaultEntryMode: 'whiteboard' },
      { whiteboardBackground: 'black', defaultEntryMode: 'whiteboard' },
    ],
    [{ whiteboardBackground: 'BLACK', laserMode: 'Writing' }, {}],
    [
      { laserMode: 'writing', eraserMode: 'object' },
      { laserMode: 'writing', eraserMode: 'object' },
    ],
    [{ cursorScale: 175 }, { cursorScale: 150 }],
    [{ cursorScale: 112.5 }, { cursorScale: 100 }],
    [{ cursorScale: '200' }, { cursorScale: 100 }],
    [
      { autoRevertToPen: true, inkTaper: false },
      { autoRevertToPen: true, inkTaper: false },
    ],
    [{ autoRevertToPen: null, inkTaper: null }, {}],
    [{ angleSnapStep: 7.5 }, { angleSnapStep: 7.5 }],
    [{ angleSnapStep: 90 }, { angleSnapStep: 90 }],
    [{ angleSnapStep: 0 }, {}],
    [{ angleSnapStep: 91 }, {}],
    [{ angleSnapStep: '30' }, {}],
    [
      { autoStart: false, whiteboardPreserveDrawings: false },
      { autoStart: false, whiteboardPreserveDrawings: false },
    ],
    [
      { preserveDrawings: true, guideLines: true, reverseArrowDirection: true },
      { preserveDrawings: true, guideLines: true, reverseArrowDirection: true },
    ],
  ])('the block %j gives %j', (block, changed) => {
    expect(generalStateFromConfig(block)).toEqual({ ...initialGeneralState(), ...changed });
  });

  it.each([[null], [undefined], ['general'], [[]]])('reads %j as the defaults', (block) => {
    expect(generalStateFromConfig(block)).toEqual(initialGeneralState());
  });

  it('takes the six bindings and nothing else', () => {
    expect(shortcutsFromConfig({ zoom: 'Alt+Z', screenshot: 5, other: 'Ctrl+Q' })).toEqual({
      toggleDrawing: '',
      clearDrawing: '',
      togglePenetration: '',
      screenshot: '',
      pinFromClipboard: '',
      zoom: 'Alt+Z',
    });
  });
});
