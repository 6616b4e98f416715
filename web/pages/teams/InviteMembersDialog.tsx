// Addresses to invite from the team settings, typed or imported from a CSV, TXT, XLSX or XLS file.
import { Upload, X } from 'lucide-react';
import { useRef, useState, type ChangeEvent, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/ui/Button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../components/ui/Dialog';
import { addressesFromSpreadsheet, addressesFromText, isSpreadsheet, mergeImported } from './importAddresses';

export interface InviteMembersDialogProps {
  open: boolean;
  teamName: string;
  onClose: () => void;
  onInvite: (emails: string[]) => Promise<void>;
}

export function InviteMembersDialog({ open, teamName, onClose, onInvite }: InviteMembersDialogProps) {
  const { t } = useTranslation('teams');
  const [rows, setRows] = useState(['']);
  const [sending, setSending] = useState(false);
  const [duplicates, setDuplicates] = useState(0);
  const picker = useRef<HTMLInputElement>(null);
  // The rows as they are when a file has been read, after the wait.
  const rowsNow = useRef(rows);
  rowsNow.current = rows;
  const filled = rows.filter((row) => row.trim() !== '');

  const reset = () => {
    setRows(['']);
    setDuplicates(0);
  };
  const close = () => {
    reset();
    onClose();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (filled.length === 0) return;
    setSending(true);
    try {
      await onInvite(filled);
      reset();
    } catch (error) {
      console.error('Failed to send invitations:', error);
    } finally {
      setSending(false);
    }
  };

  const importFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.target;
    const file = input.files?.[0];
    // Cleared at once, so the same file can be picked again.
    input.value = '';
    if (!file) return;
    let found: string[];
    if (isSpreadsheet(file.name)) {
      try {
        found = await addressesFromSpreadsheet(await file.arrayBuffer());
      } catch (error) {
        console.error('Failed to parse Excel file', error);
        return;
      }
    } else found = addressesFromText(await file.text());
    if (found.length === 0) return;
    const merged = mergeImported(rowsNow.current, found);
    setRows(merged.rows);
    setDuplicates((count) => count + merged.removed);
  };

  return (
    <Dialog open={open} onOpenChange={(next) => !next && close()}>
      <DialogContent>
        <form onSubmit={submit} className="grid gap-4">
          <DialogHeader>
            <DialogTitle>{t('settings.actions.invite')}</DialogTitle>
            <DialogDescription>{t('create.invite.description', { teamName })}</DialogDescription>
          </DialogHeader>
          <div className="max-h-64 space-y-2 overflow-y-auto">
            {rows.map((row, index) => (
              <div key={index} className="flex items-center gap-2">
                <input
                  type="email"
                  value={row}
                  placeholder={t('create.invite.emailPlaceholder')}
                  onChange={(event) => setRows((held) => held.map((r, i) => (i === index ? event.target.value : r)))}
                  className="w-full rounded-lg border border-input bg-background px-3 py-2 text-sm focus:border-brand-primary focus:outline-none"
                />
                {rows.length > 1 && (
                  <button
                    type="button"
                    aria-label={t('create.invite.removeRow')}
                    onClick={() => setRows((held) => held.filter((_, i) => i !== index))}
                    className="cursor-pointer rounded-md p-1.5 text-muted-foreground hover:bg-muted"
                  >
                    <X className="h-4 w-4" aria-hidden="true" />
                  </button>
                )}
              </div>
            ))}
          </div>
          {duplicates > 0 && (
            <span data-slot="duplicates" className="self-start rounded-full bg-amber-500/10 px-3 py-1 text-xs text-amber-600">
              {t('create.invite.duplicatesRemoved', { count: duplicates })}
            </span>
          )}
          <div className="flex items-center gap-2 text-sm">
            <button type="button" className="cursor-pointer text-brand-primary hover:underline" onClick={() => setRows((held) => [...held, ''])}>
              {t('create.invite.addAnother')}
            </button>
            <span className="text-muted-foreground">|</span>
            <button
              type="button"
              className="flex cursor-pointer items-center gap-1 text-brand-primary hover:underline"
              onClick={() => picker.current?.click()}
            >
              <Upload className="h-4 w-4" aria-hidden="true" />
              {t('create.invite.importFile')}
            </button>
            <input ref={picker} type="file" accept=".csv,.xlsx,.xls,.txt" className="hidden" data-slot="import-file" onChange={(e) => void importFile(e)} />
          </div>
          <DialogFooter>
            <Button variant="secondary" onClick={close}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" disabled={filled.length === 0} loading={sending}>
              {t('create.invite.sendAndContinue', { count: filled.length })}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
