import { Check, Keyboard, Mic } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Button } from '../ui/Button';
import type { PermissionRows, RowStatus } from './usePermissionRows';

export type PermissionKind = 'accessibility' | 'microphone';

const icons = { accessibility: Keyboard, microphone: Mic } as const;

export function PermissionRow({
  kind,
  status,
  onAllow,
}: {
  kind: PermissionKind;
  status: RowStatus;
  onAllow: () => void;
}) {
  const { t } = useTranslation('onboarding');
  const granted = status === 'granted';
  const Icon = granted ? Check : icons[kind];
  return (
    <div
      data-testid={`permission-${kind}`}
      data-status={status}
      className="flex w-full items-center gap-4 rounded-2xl border border-border bg-card px-4 py-3 text-left"
    >
      <div
        className={
          granted
            ? 'flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-green-500/15 text-green-600'
            : 'flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-muted text-foreground'
        }
      >
        <Icon className="h-5 w-5" aria-hidden />
      </div>
      <div className="min-w-0 flex-1">
        <p className="text-sm font-semibold text-foreground">
          {granted ? t(`permissions.granted.${kind}`) : t(`permissions.${kind}.title`)}
        </p>
        {!granted && <p className="text-xs text-muted-foreground">{t(`permissions.${kind}.description`)}</p>}
      </div>
      {!granted && (
        <Button variant="secondary" size="sm" disabled={status === 'requesting'} onClick={onAllow}>
          {status === 'requesting' ? t('permissions.allowing') : t('permissions.allow')}
        </Button>
      )}
    </div>
  );
}

// The accessibility row only where the platform has that permission (macOS).
export function PermissionRowList({ rows, needsAccessibility }: { rows: PermissionRows; needsAccessibility: boolean }) {
  return (
    <div className="flex w-full flex-col gap-3">
      {needsAccessibility && (
        <PermissionRow kind="accessibility" status={rows.accessibility} onAllow={() => void rows.requestAccessibility()} />
      )}
      <PermissionRow kind="microphone" status={rows.microphone} onAllow={() => void rows.requestMicrophone()} />
    </div>
  );
}
