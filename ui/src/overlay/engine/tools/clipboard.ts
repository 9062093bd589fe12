// The overlay's own clipboard: deep copies of the selected records, pasted again and again
// from the same source, each paste 12 px further right and down.
import { cloneActionOffset, refreshBounds } from '../geometry';
import type { DrawingAction, PlacedRecord, ReadonlyAction } from '../model';
import type { DrawingToolApi } from '../toolApi';
import type { MosaicTool } from './mosaic';
import type { SelectionTool } from './selection';

export const PASTE_OFFSET = 12;

export function createClipboard(
  api: DrawingToolApi,
  deps: { selection: SelectionTool; mosaic: MosaicTool },
) {
  let copied: DrawingAction[] = [];
  let pastes = 0;

  function copySelection(): number {
    const picked = new Set(deps.selection.committed());
    if (picked.size === 0) return 0;
    copied = api
      .records()
      .filter((a) => picked.has(a))
      .map((a) => cloneActionOffset(a as ReadonlyAction, 0, 0) as DrawingAction);
    pastes = 0;
    return copied.length;
  }

  function pasteClipboard(): number {
    if (copied.length === 0 || api.isDrawing()) return 0;
    pastes++;
    const d = PASTE_OFFSET * pastes;
    const items: PlacedRecord[] = copied.map((source) => {
      const copy = cloneActionOffset(source, d, d);
      refreshBounds(copy);
      return { action: copy, index: api.insert(copy, Infinity) };
    });
    api.recordChange({ type: 'paste', items });
    deps.selection.setSelection(items.map((p) => p.action));
    void deps.mosaic.resampleMosaics(items.map((p) => p.action));
    api.display.renderNow();
    return items.length;
  }

  return {
    copySelection,
    pasteClipboard,
    hasCopiedActions: () => copied.length > 0,
    reset(): void {
      pastes = 0;
    },
  };
}
