// Copies the toolbar positions saved in the configuration into page storage, where the
// overlay and toolbar pages read them, for a profile whose storage does not have them yet.

import { command } from '../shell/commands';

/** {left, top} of the toolbar panel inside the overlay. */
export const TOOLBAR_POSITION_KEY = 'quillora-toolbar-position';
/** {left, top, coordSpace} of the standalone toolbar window, logical pixels. */
export const TOOLBAR_WINDOW_POSITION_KEY = 'quillora-toolbar-window-position-v2';
/** The older standalone position in physical pixels; removed when the newer key is written. */
export const LEGACY_TOOLBAR_WINDOW_POSITION_KEY = 'quillora-toolbar-window-position';

interface SavedPosition {
  left?: unknown;
  top?: unknown;
  coordSpace?: unknown;
}

interface ConfigWithUi {
  ui?: { toolbarPosition?: SavedPosition | null; toolbarWindowPosition?: SavedPosition | null };
}

function finiteLeftTop(
  position: SavedPosition | null | undefined,
): { left: number; top: number } | null {
  if (!position) return null;
  const { left, top } = position;
  if (typeof left !== 'number' || !Number.isFinite(left)) return null;
  if (typeof top !== 'number' || !Number.isFinite(top)) return null;
  return { left, top };
}

export async function seedToolbarPositions(): Promise<void> {
  try {
    const config: ConfigWithUi | null = await command('get_config');
    const ui = config?.ui;
    if (!ui) return;
    const storage = window.localStorage;

    const panel = finiteLeftTop(ui.toolbarPosition);
    if (storage.getItem(TOOLBAR_POSITION_KEY) === null && panel) {
      storage.setItem(TOOLBAR_POSITION_KEY, JSON.stringify(panel));
    }

    const standalone = finiteLeftTop(ui.toolbarWindowPosition);
    if (
      storage.getItem(TOOLBAR_WINDOW_POSITION_KEY) === null &&
      storage.getItem(LEGACY_TOOLBAR_WINDOW_POSITION_KEY) === null &&
      standalone
    ) {
      const coordSpace = ui.toolbarWindowPosition?.coordSpace;
      storage.setItem(
        TOOLBAR_WINDOW_POSITION_KEY,
        JSON.stringify({
          ...standalone,
          coordSpace: typeof coordSpace === 'string' ? coordSpace : 'logical',
        }),
      );
    }
  } catch {
    // Seeding is a convenience: the toolbar falls back to its default place.
  }
}
