// Puts the toolbar popup control and the toolbar's requests into the overlay page's parts.
import type { OverlayPage } from './overlayPage';
import { createToolbarActions } from './toolbarActions';
import { createToolbarPopup } from './toolbarPopup';

export function installToolbarControl(overlay: OverlayPage) {
  const popup = createToolbarPopup(overlay.ctx, { viewport: overlay.env.viewport });
  const { style, session } = overlay.ctx;
  const actions = createToolbarActions(
    overlay.ctx,
    { ...style, ...session },
    popup.toggleToolbarPin,
  );
  Object.assign(overlay.parts, {
    applyToolbarVisibility: popup.applyToolbarVisibility,
    toggleToolbarPopup: popup.togglePopup,
    closeToolbarPopup: popup.closePopup,
    reopenToolbarPopupAtPointer: popup.reopenPopupAtPointer,
    hideToolbarForZoom: popup.hideToolbarForZoom,
    restoreToolbarAfterZoom: popup.restoreToolbarAfterZoom,
    handleToolbarAction: (action: unknown) => void actions.handleToolbarAction(action),
  });
  return { popup, actions };
}
