import { Check, X } from 'lucide-react';
import type { KeyboardEventHandler, ReactNode, RefObject } from 'react';
import { useTranslation } from 'react-i18next';

export interface InlineCaptureProps {
  // Names the test ids: "{name}-capture", "{name}-save", "{name}-cancel".
  name: string;
  fieldRef: RefObject<HTMLInputElement | null>;
  value: string;
  placeholder: string;
  label: string;
  onKeyDown?: KeyboardEventHandler<HTMLInputElement>;
  onSave: () => void;
  onCancel: () => void;
  // Shown between the field and the check mark.
  extra?: ReactNode;
}

export const iconButtonClass =
  'flex h-8 w-8 cursor-pointer items-center justify-center rounded-lg border border-border hover:bg-muted disabled:cursor-not-allowed disabled:opacity-50';

// A capture in progress: the read-only field showing what was pressed, a check mark that saves it
// (disabled while nothing is captured) and a cross that ends the capture.
export function InlineCapture({ name, fieldRef, value, placeholder, label, onKeyDown, onSave, onCancel, extra }: InlineCaptureProps) {
  const { t } = useTranslation('common');
  return (
    <>
      <input
        ref={fieldRef}
        readOnly
        value={value}
        placeholder={placeholder}
        onKeyDown={onKeyDown}
        aria-label={label}
        data-testid={`${name}-capture`}
        className="w-44 rounded-lg border-2 border-primary bg-background px-3 py-1.5 text-sm outline-none"
      />
      {extra}
      <button type="button" aria-label={t('buttons.confirm')} data-testid={`${name}-save`} className={iconButtonClass} disabled={!value} onClick={onSave}>
        <Check className="h-4 w-4" aria-hidden="true" />
      </button>
      <button type="button" aria-label={t('buttons.cancel')} data-testid={`${name}-cancel`} className={iconButtonClass} onClick={onCancel}>
        <X className="h-4 w-4" aria-hidden="true" />
      </button>
    </>
  );
}

// The shortcut in force, as a button that starts its capture.
export function CaptureStartButton({ testId, onClick, children }: { testId: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      data-testid={testId}
      onClick={onClick}
      className="cursor-pointer rounded-lg border border-border bg-muted px-3 py-1.5 font-mono text-sm hover:bg-muted/70"
    >
      {children}
    </button>
  );
}
