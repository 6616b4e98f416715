// The second step of the team wizard: up to ten addresses to invite, or skip.
import { Mail, Plus, X } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { Button } from '../../components/ui/Button';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { useTeam } from '../../providers/TeamProvider';
import { ErrorBox } from './ErrorBox';
import { EMAIL_PATTERN } from './teamFormat';
import { TeamWizardLayout } from './TeamWizardLayout';

const MAX_ROWS = 10;

// Trimmed, lower-cased, matching the pattern, in row order; duplicates stay.
export const validAddresses = (rows: string[]) =>
  rows.map((row) => row.trim().toLowerCase()).filter((row) => row !== '' && EMAIL_PATTERN.test(row));

export function InviteMembersPage() {
  const { t } = useTranslation('teams');
  const navigate = useNavigate();
  const { currentTeam, sendInvitations } = useTeam();
  const [rows, setRows] = useState(['', '', '']);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const valid = validAddresses(rows);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (valid.length === 0) {
      navigate('/teams/create/success');
      return;
    }
    if (!currentTeam) return;
    setSending(true);
    setError(null);
    try {
      await sendInvitations(valid, 'member');
      navigate('/teams/create/success');
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : t('errors.inviteFailed'));
    } finally {
      setSending(false);
    }
  };

  return (
    <TeamWizardLayout step="invite" showBack>
      <div data-page="InviteMembersPage" className="mx-auto flex max-w-md flex-col gap-6">
        <div>
          <h1 className="text-2xl font-semibold">{t('create.invite.title')}</h1>
          <p className="mt-2 text-muted-foreground">{t('create.invite.description', { teamName: currentTeam?.name ?? '' })}</p>
        </div>
        <form onSubmit={submit} className="flex flex-col gap-4">
          {rows.map((row, index) => {
            const wrong = row.trim() !== '' && !EMAIL_PATTERN.test(row.trim());
            return (
              <div key={index} className="flex items-center gap-2">
                <div className="relative flex-1">
                  <Mail className="absolute top-1/2 left-3 h-4 w-4 -translate-y-1/2 text-muted-foreground" aria-hidden="true" />
                  <input
                    type="email"
                    value={row}
                    data-invalid={wrong || undefined}
                    placeholder={t('create.invite.emailPlaceholder')}
                    onChange={(event) => setRows((held) => held.map((r, i) => (i === index ? event.target.value : r)))}
                    className={mergeClassNames(
                      'w-full rounded-[12px] border bg-background py-3 pr-4 pl-10 text-foreground placeholder:text-muted-foreground focus:outline-none',
                      wrong ? 'border-destructive' : 'border-input focus:border-brand-primary',
                    )}
                  />
                </div>
                {rows.length > 1 && (
                  <button
                    type="button"
                    aria-label={t('create.invite.removeRow')}
                    onClick={() => setRows((held) => held.filter((_, i) => i !== index))}
                    className="cursor-pointer rounded-md p-2 text-muted-foreground hover:bg-muted"
                  >
                    <X className="h-4 w-4" aria-hidden="true" />
                  </button>
                )}
              </div>
            );
          })}
          {rows.length < MAX_ROWS && (
            <button
              type="button"
              onClick={() => setRows((held) => [...held, ''])}
              className="flex cursor-pointer items-center gap-1 self-start text-sm text-brand-primary hover:underline"
            >
              <Plus className="h-4 w-4" aria-hidden="true" />
              {t('create.invite.addAnother')}
            </button>
          )}
          {error && <ErrorBox message={error} />}
          <div className="flex gap-3">
            <Button variant="secondary" className="flex-1" onClick={() => navigate('/teams/create/success')}>
              {t('create.invite.skip')}
            </Button>
            <Button type="submit" className="flex-1" loading={sending}>
              {valid.length >= 1 ? t('create.invite.sendAndContinue', { count: valid.length }) : t('create.invite.continue')}
            </Button>
          </div>
          <p className="text-center text-xs text-muted-foreground">{t('create.invite.hint')}</p>
        </form>
      </div>
    </TeamWizardLayout>
  );
}
