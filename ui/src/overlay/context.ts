// The pieces of the overlay page that the mode, settings and listener code work with.
import type { LayoutSettler } from './layout';
import type { LineWidthSave } from './lineWidthSave';
import type { OverlayPageState } from './pageState';
import type { PageStore } from './pageStore';
import type { OverlayParts } from './parts';
import type { PointerInput } from './pointer/pointerInput';
import type { SessionCommands } from './sessionCommands';
import type { PointerScreenEmitter } from './stateSync';
import type { StyleCommands } from './styleCommands';
import type { Toast } from './toasts';

export interface PageContext {
  page: OverlayPageState;
  store: PageStore;
  parts: OverlayParts;
  pointer: PointerInput;
  layout: LayoutSettler;
  toast: Toast;
  widthSave: LineWidthSave;
  pointerScreen: PointerScreenEmitter;
  /** The commands the keys and the toolbar share. */
  style: StyleCommands;
  session: SessionCommands;
  syncOverlayState(): void;
  refreshCursor(): void;
}
