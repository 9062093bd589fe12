// The copy key of the overlay page until its whole key map is in: Ctrl+C (or Cmd+C)
// without Shift and Alt, outside a text field, copies once per press.

export interface CopyKeyEvent {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  repeat: boolean;
  target: EventTarget | null;
  preventDefault(): void;
}

function editable(target: EventTarget | null): boolean {
  const el = target as { tagName?: string; isContentEditable?: boolean } | null;
  return !!el && (el.tagName === 'TEXTAREA' || el.tagName === 'INPUT' || !!el.isContentEditable);
}

export function copyKeyHandler(copy: (reason: string) => void) {
  return (e: CopyKeyEvent): void => {
    if (!(e.ctrlKey || e.metaKey) || e.shiftKey || e.altKey) return;
    if (e.key !== 'c' && e.key !== 'C') return;
    if (e.repeat || editable(e.target)) return;
    e.preventDefault();
    copy('keyboard');
  };
}
