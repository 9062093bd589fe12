// A browser context menu would give away that the windows are web pages.

let installed = false;

export function disableContextMenu(): void {
  if (installed) return;
  installed = true;
  document.addEventListener('contextmenu', (event) => event.preventDefault());
}
