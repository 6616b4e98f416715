import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/ui/Button';
import { Dialog, DialogContent, DialogTitle } from '../../components/ui/Dialog';
import type { Note } from '../../lib/db';

export interface NoteEditDialogProps {
  // The note being edited; the dialog is shown while there is one.
  note: Note | null;
  onClose: () => void;
  // Stores the text as typed; the page closes the dialog once the change is stored.
  onSave: (text: string) => Promise<void>;
}

export function NoteEditDialog({ note, onClose, onSave }: NoteEditDialogProps) {
  const { t } = useTranslation('notes');
  const [text, setText] = useState(note?.content ?? '');
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    setText(note?.content ?? '');
    setSaving(false);
  }, [note]);

  const save = async () => {
    setSaving(true);
    try {
      await onSave(text);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open={note !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogContent aria-describedby={undefined} data-slot="note-edit-dialog">
        <DialogTitle>{t('modal.editTitle')}</DialogTitle>
        <textarea
          rows={6}
          autoFocus
          value={text}
          onChange={(event) => setText(event.target.value)}
          className="w-full resize-none rounded-lg border border-input bg-background p-3 text-sm focus:border-brand-primary focus:outline-none"
        />
        <div className="flex justify-end gap-2">
          <Button variant="secondary" onClick={onClose}>
            {t('modal.buttons.cancel')}
          </Button>
          <Button loading={saving} disabled={!text.trim()} onClick={() => void save()}>
            {t('modal.buttons.save')}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
