import { AlertTriangle, X } from 'lucide-react';
import { useEffect, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from './Button';

export interface ConfirmDialogProps {
  open: boolean;
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  confirmLabel?: ReactNode;
  cancelLabel?: ReactNode;
  variant?: 'default' | 'destructive';
  loading?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog({
  open,
  title,
  description,
  children,
  confirmLabel,
  cancelLabel,
  variant = 'default',
  loading = false,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const { t } = useTranslation('common');
  const destructive = variant === 'destructive';

  // Escape counts only while the dialog is shown.
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onCancel();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [open, onCancel]);

  if (!open) return null;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center">
      <div className="absolute inset-0 bg-black/50" data-slot="confirm-backdrop" data-modal-dim="" onClick={onCancel} />
      <div
        role="alertdialog"
        aria-modal="true"
        className="relative mx-4 w-full max-w-[28rem] rounded-xl bg-card p-6 text-card-foreground shadow-xl"
      >
        <button
          type="button"
          onClick={onCancel}
          className="absolute top-4 right-4 cursor-pointer text-muted-foreground hover:text-foreground"
        >
          <X className="h-4 w-4" aria-hidden="true" />
          <span className="sr-only">{t('buttons.close')}</span>
        </button>
        <div className="flex items-start gap-4">
          {destructive && (
            <div className="rounded-full bg-destructive/10 p-3" data-slot="confirm-warning">
              <AlertTriangle className="h-6 w-6 text-destructive" aria-hidden="true" />
            </div>
          )}
          <div className="flex-1">
            <h2 className="text-lg font-semibold">{title}</h2>
            {children ?? (description && <p className="mt-2 text-sm text-muted-foreground">{description}</p>)}
          </div>
        </div>
        <div className="mt-6 flex gap-3">
          <Button variant="secondary" className="flex-1" disabled={loading} onClick={onCancel}>
            {cancelLabel ?? t('buttons.cancel')}
          </Button>
          <Button
            variant={destructive ? 'destructive' : 'primary'}
            className="flex-1"
            loading={loading}
            onClick={onConfirm}
          >
            {confirmLabel ?? (destructive ? t('buttons.delete') : t('buttons.confirm'))}
          </Button>
        </div>
      </div>
    </div>
  );
}
