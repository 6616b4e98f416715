import { useCallback, useState } from 'react';
import type { ToastAction } from '../../lib/overlayContract';

// A toast as the overlay draws it: texts already translated, duration settled.
export interface OverlayToastItem {
  id: string;
  type: string;
  message?: string;
  description?: string;
  duration: number;
  action?: ToastAction;
  cancel?: ToastAction;
}

const ID_ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyz';

// "toast-{ms}-{nine base-36 characters}".
export function newToastId(now = Date.now(), random = Math.random): string {
  let tail = '';
  for (let i = 0; i < 9; i += 1) tail += ID_ALPHABET[Math.floor(random() * 36) % 36];
  return `toast-${now}-${tail}`;
}

// The overlay's toast list, oldest first.
export function useOverlayToasts() {
  const [toasts, setToasts] = useState<OverlayToastItem[]>([]);
  const addToast = useCallback((toast: Omit<OverlayToastItem, 'id'>) => {
    const item = { ...toast, id: newToastId() };
    setToasts((list) => [...list, item]);
    return item.id;
  }, []);
  const removeToast = useCallback((id: string) => setToasts((list) => list.filter((toast) => toast.id !== id)), []);
  return { toasts, addToast, removeToast };
}
