import { CircleAlert, CircleCheck, Info, TriangleAlert, X } from 'lucide-react';
import { type ReactNode, useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/ui/Button';
import { isToastButtonEvent, type ToastAction } from '../../lib/overlayContract';
import { sendToastButtonEvent } from '../../lib/overlayWindow';
import type { OverlayToastItem } from './useOverlayToasts';

const TICK_MS = 50;
const FADE_MS = 150;

interface TypeStyle {
  icon: ReactNode;
  bar: string;
}

const ICON = 'h-5 w-5';
const TYPE_STYLES: Record<string, TypeStyle> = {
  success: { icon: <CircleCheck className={`${ICON} text-green-500 dark:text-green-400`} />, bar: 'bg-green-500' },
  error: { icon: <CircleAlert className={`${ICON} text-red-500 dark:text-red-400`} />, bar: 'bg-red-500' },
  info: { icon: <Info className={`${ICON} text-brand-primary dark:text-brand-soft`} />, bar: 'bg-brand-primary' },
  warning: { icon: <TriangleAlert className={`${ICON} text-amber-500 dark:text-amber-400`} />, bar: 'bg-amber-500' },
};

// A type outside the four is drawn as information.
const styleOf = (type: string) => (Object.hasOwn(TYPE_STYLES, type) ? TYPE_STYLES[type] : TYPE_STYLES.info);

export function OverlayToastCard({ toast, onRemove }: { toast: OverlayToastItem; onRemove: (id: string) => void }) {
  const { t } = useTranslation('common');
  const [progress, setProgress] = useState(0);
  const [closing, setClosing] = useState(false);
  const closed = useRef(false);

  const close = useCallback(() => {
    if (closed.current) return;
    closed.current = true;
    setClosing(true);
    setTimeout(() => onRemove(toast.id), FADE_MS);
  }, [onRemove, toast.id]);

  useEffect(() => {
    if (closing) return;
    const step = 100 / (toast.duration / TICK_MS);
    const timer = setInterval(() => setProgress((value) => Math.min(100, value + step)), TICK_MS);
    return () => clearInterval(timer);
  }, [closing, toast.duration]);

  useEffect(() => {
    if (progress >= 100) close();
  }, [progress, close]);

  // A button sends its event, without payload, and closes the toast. Only the contract's button events
  // are sent: the program would refuse any other from this window.
  const press = (button: ToastAction) => {
    if (isToastButtonEvent(button.event)) void sendToastButtonEvent(button.event);
    else console.warn(`[Overlay] Toast button event ${button.event} is not one the overlay may send`);
    close();
  };

  const { icon, bar } = styleOf(toast.type);
  return (
    <div
      data-testid="overlay-toast"
      data-type={toast.type}
      className={`${closing ? 'animate-toast-fade-out' : 'animate-toast-fade-in'} pointer-events-auto w-full max-w-[360px] rounded-xl border border-black/5 bg-white/95 p-4 text-foreground shadow-lg backdrop-blur-md dark:border-white/10 dark:bg-zinc-800/95`}
    >
      <div className="flex items-start gap-3">
        <span className="shrink-0" data-testid="toast-icon">
          {icon}
        </span>
        <div className="min-w-0 flex-1">
          {toast.message !== undefined && <p className="text-sm font-medium">{toast.message}</p>}
          {toast.description !== undefined && <p className="mt-1 text-xs text-muted-foreground">{toast.description}</p>}
          {(toast.cancel || toast.action) && (
            <div className="mt-3 flex gap-2">
              {toast.cancel && (
                <Button variant="ghost" size="sm" onClick={() => press(toast.cancel!)}>
                  {toast.cancel.label}
                </Button>
              )}
              {toast.action && (
                <Button variant="primary" size="sm" onClick={() => press(toast.action!)}>
                  {toast.action.label}
                </Button>
              )}
            </div>
          )}
        </div>
        <button
          type="button"
          aria-label={t('buttons.close')}
          data-testid="toast-close"
          onClick={close}
          className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full text-muted-foreground hover:bg-muted"
        >
          <X className="h-4 w-4" />
        </button>
      </div>
      <div className="mt-3 h-1 overflow-hidden rounded-full bg-black/5 dark:bg-white/10">
        <div
          data-testid="toast-progress"
          className={`h-full ${bar} transition-[width] duration-50 ease-linear`}
          style={{ width: `${progress}%` }}
        />
      </div>
    </div>
  );
}
