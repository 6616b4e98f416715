import { ArrowRight } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DictionaryApiError, type DictionaryEntry, type DictionaryEntryCreate } from '../../api/personalData';
import { DialogButtons, EditorDialog, SwitchRow } from './listPage';

const fieldClass =
  'w-full rounded-lg border border-input bg-background px-3 py-2 text-sm outline-none focus:ring-2 focus:ring-primary';

// Adds a word or a correction rule, or edits one. Two texts: the first is the word (single-word
// mode) or the misspelling (correction mode), the second the correct spelling; switching the mode
// keeps both.
export function DictionaryEntryDialog({
  entry,
  canShare,
  onSave,
  onClose,
}: {
  entry: DictionaryEntry | null;
  canShare: boolean;
  onSave: (values: DictionaryEntryCreate) => Promise<void>;
  onClose: () => void;
}) {
  const { t } = useTranslation('dictionary');
  const isRule = Boolean(entry?.replacement);
  const [correcting, setCorrecting] = useState(isRule);
  const [first, setFirst] = useState(entry ? (isRule ? entry.replacement! : entry.word) : '');
  const [second, setSecond] = useState(entry && isRule ? entry.word : '');
  const [share, setShare] = useState(false);
  const [saving, setSaving] = useState(false);
  const [duplicate, setDuplicate] = useState(false);

  const word = correcting ? second : first;
  const canSave = word.trim() !== '' && (!correcting || first.trim() !== '');

  const save = async () => {
    if (!canSave) return;
    setSaving(true);
    setDuplicate(false);
    try {
      await onSave({ word, replacement: correcting ? first : null, category: 'custom', share_with_team: share });
    } catch (error) {
      if (error instanceof DictionaryApiError && error.status === 409) setDuplicate(true);
    } finally {
      setSaving(false);
    }
  };

  return (
    <EditorDialog title={t(entry ? 'modal.editTitle' : 'modal.addTitle')} onClose={onClose}>
      <SwitchRow
        label={t('modal.correctMisspelling.label')}
        help={t('modal.correctMisspelling.tooltip')}
        checked={correcting}
        onChange={setCorrecting}
      />
      {!entry && (
        <SwitchRow
          label={t('modal.shareWithTeam.label')}
          help={t(canShare ? 'modal.shareWithTeam.tooltipWithTeam' : 'modal.shareWithTeam.tooltipWithoutTeam')}
          checked={share}
          onChange={setShare}
          disabled={!canShare}
        />
      )}
      {correcting ? (
        <div className="flex items-center gap-2">
          <input
            required
            value={first}
            onChange={(event) => setFirst(event.target.value)}
            placeholder={t('modal.fields.misspelling')}
            className={fieldClass}
          />
          <ArrowRight className="h-4 w-4 shrink-0 text-muted-foreground" aria-hidden="true" />
          <input
            required
            value={second}
            onChange={(event) => setSecond(event.target.value)}
            placeholder={t('modal.fields.correctSpelling')}
            className={fieldClass}
          />
        </div>
      ) : (
        <input
          required
          value={first}
          onChange={(event) => setFirst(event.target.value)}
          placeholder={t('modal.fields.addNewWord')}
          className={fieldClass}
        />
      )}
      {duplicate && (
        <p role="alert" className="text-sm text-destructive">
          {t('modal.errors.duplicate')}
        </p>
      )}
      <DialogButtons
        cancelLabel={t('modal.buttons.cancel')}
        saveLabel={t(entry ? 'modal.buttons.save' : 'modal.buttons.addWord')}
        onCancel={onClose}
        onSave={() => void save()}
        saving={saving}
        canSave={canSave}
      />
    </EditorDialog>
  );
}
