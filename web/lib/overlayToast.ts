// A notice shown by the overlay window, whatever the main window is showing.
import { emitTo } from './bridge';
import type { OverlayToastPayload } from './desktopContract';

export function showOverlayToast(toast: OverlayToastPayload): Promise<void> {
  return emitTo('overlay', 'overlay:toast', toast).catch(() => {});
}
