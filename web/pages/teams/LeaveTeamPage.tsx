// Leaving the team: one choice, confirmed in a dialog.
import { AlertTriangle, ArrowLeft, Ban, Check } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Navigate, useNavigate } from 'react-router';
import { Button } from '../../components/ui/Button';
import { Spinner } from '../../components/ui/Spinner';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { useTeam } from '../../providers/TeamProvider';
import { ErrorBox } from './ErrorBox';

export function LeaveTeamPage() {
  const { t } = useTranslation('teams');
  const navigate = useNavigate();
  const { currentTeam, leaveTeamAndBlock } = useTeam();
  const [chosen, setChosen] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  if (!currentTeam && !leaving) return <Navigate to="/" replace />;

  const leave = async () => {
    setLeaving(true);
    setError(null);
    try {
      await leaveTeamAndBlock();
      setConfirming(false);
      navigate('/', { replace: true });
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : 'Failed to leave team');
      setLeaving(false);
    }
  };

  return (
    <div data-page="LeaveTeamPage" className="flex min-h-screen w-full flex-col bg-background px-8 py-6 text-foreground">
      <button
        type="button"
        onClick={() => navigate(-1)}
        className="flex cursor-pointer items-center gap-1 self-start text-sm text-muted-foreground hover:text-foreground"
      >
        <ArrowLeft className="h-4 w-4" aria-hidden="true" />
        {t('common.back')}
      </button>
      <div className="mx-auto mt-12 flex w-full max-w-lg flex-col gap-6">
        <div className="text-center">
          <h1 className="text-2xl font-semibold">{t('leave.title')}</h1>
          <p className="mt-2 text-muted-foreground">{t('leave.description')}</p>
        </div>
        {error && <ErrorBox message={error} icon />}
        <button
          type="button"
          disabled={leaving}
          data-chosen={chosen || undefined}
          onClick={() => {
            setChosen(true);
            setConfirming(true);
          }}
          className={mergeClassNames(
            'relative flex cursor-pointer items-start gap-4 rounded-xl border border-border bg-card p-5 text-left disabled:cursor-not-allowed',
            chosen && 'ring-2 ring-amber-500',
          )}
        >
          <span className="rounded-lg bg-amber-500/10 p-3">
            <Ban className="h-5 w-5 text-amber-500" aria-hidden="true" />
          </span>
          <span className="flex-1">
            <span className="block font-medium">{t('leave.option2.title')}</span>
            <span className="mt-1 block text-sm text-muted-foreground">{t('leave.option2.description')}</span>
          </span>
          {chosen && (
            <span className="absolute top-3 right-3 rounded-full bg-amber-500 p-0.5">
              <Check className="h-3 w-3 text-white" aria-hidden="true" />
            </span>
          )}
        </button>
      </div>
      {confirming && (
        <div className="fixed inset-0 z-50 flex items-center justify-center">
          <div className="absolute inset-0 bg-black/50" data-modal-dim="" />
          <div role="alertdialog" aria-modal="true" className="relative mx-4 w-full max-w-[28rem] rounded-xl bg-card p-6 shadow-xl">
            <h2 className="flex items-center gap-2 text-lg font-semibold">
              <AlertTriangle className="h-5 w-5 text-amber-500" aria-hidden="true" />
              {t('leave.confirm.title')}
            </h2>
            <p className="mt-2 text-sm text-muted-foreground">{t('leave.confirm.description')}</p>
            <div className="mt-6 flex gap-3">
              <Button
                variant="secondary"
                className="flex-1"
                disabled={leaving}
                onClick={() => {
                  setConfirming(false);
                  setChosen(false);
                }}
              >
                {t('leave.confirm.cancel')}
              </Button>
              <Button className="flex-1 bg-amber-500 hover:bg-amber-600" disabled={leaving} onClick={() => void leave()}>
                {leaving && <Spinner className="h-4 w-4" />}
                {t('leave.confirm.confirm')}
              </Button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
