import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { SnippetsApiError, type Snippet, type SnippetCreate } from '../../api/personalData';
import { DialogButtons, EditorDialog, SwitchRow } from '../dictionary/listPage';

const fieldClass =
  'w-full rounded-lg border border-input bg-background px-3 py-2 text-sm outline-none focus:ring-2 focus:ring-primary';
const MATCHING_LINES = ['caseInsensitive', 'punctuation', 'fuzzy', 'shortTriggers'] as const;
const VARIABLE_LINES = ['date', 'time', 'clipboard'] as const;

function InfoBox({ title, lines }: { title: string; lines: string[] }) {
  return (
    <div className="rounded-lg bg-muted px-4 py-3 text-xs">
      <p className="mb-1 font-medium">{title}</p>
      <ul className="space-y-0.5 text-muted-foreground">
        {lines.map((line) => (
          <li key={line}>{line}</li>
        ))}
      </ul>
    </div>
  );
}

// Adds or edits a snippet; both texts are required and sent as typed.
export function SnippetDialog({
  snippet,
  canShare,
  onSave,
  onClose,
}: {
  snippet: Snippet | null;
  canShare: boolean;
  onSave: (values: SnippetCreate) => Promise<void>;
  onClose: () => void;
}) {
  const { t } = useTranslation('snippets');
  const [trigger, setTrigger] = useState(snippet?.trigger ?? '');
  const [expansion, setExpansion] = useState(snippet?.expansion ?? '');
  const [share, setShare] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const canSave = trigger.trim() !== '' && expansion.trim() !== '';

  const save = async () => {
    if (!canSave) return;
    setSaving(true);
    setError(null);
    try {
      await onSave({ trigger, expansion, share_with_team: share });
    } catch (failure) {
      const duplicate = failure instanceof SnippetsApiError && failure.status === 409;
      setError(t(duplicate ? 'errors.triggerExists' : 'errors.saveFailed'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <EditorDialog title={t(snippet ? 'modal.editTitle' : 'modal.addTitle')} onClose={onClose}>
      <label className="flex flex-col gap-1.5 text-sm font-medium">
        {t('modal.fields.trigger')}
        <input
          required
          value={trigger}
          onChange={(event) => setTrigger(event.target.value)}
          placeholder={t('modal.fields.triggerHint')}
          className={fieldClass}
        />
      </label>
      <label className="flex flex-col gap-1.5 text-sm font-medium">
        {t('modal.fields.expansion')}
        <textarea
          required
          rows={4}
          value={expansion}
          onChange={(event) => setExpansion(event.target.value)}
          placeholder={t('modal.fields.expansionHint')}
          className={`${fieldClass} resize-none`}
        />
      </label>
      <InfoBox title={t('variables.title')} lines={VARIABLE_LINES.map((key) => t(`variables.${key}`))} />
      <InfoBox title={t('matching.title')} lines={MATCHING_LINES.map((key) => t(`matching.${key}`))} />
      {!snippet && (
        <SwitchRow
          label={t('modal.shareWithTeam.label')}
          help={t(canShare ? 'modal.shareWithTeam.tooltipWithTeam' : 'modal.shareWithTeam.tooltipWithoutTeam')}
          checked={share}
          onChange={setShare}
          disabled={!canShare}
        />
      )}
      {error && (
        <div role="alert" className="rounded-lg border border-destructive/30 bg-destructive/10 px-3 py-2 text-sm text-destructive">
          {error}
        </div>
      )}
      <DialogButtons
        cancelLabel={t('modal.buttons.cancel')}
        saveLabel={t(snippet ? 'modal.buttons.save' : 'modal.buttons.addSnippet')}
        onCancel={onClose}
        onSave={() => void save()}
        saving={saving}
        canSave={canSave}
      />
    </EditorDialog>
  );
}
