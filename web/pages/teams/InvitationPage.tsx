// An invitation opened from its link: what it is, and joining the team.
import { AlertCircle, CheckCircle2, Clock, Users, XCircle } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useParams } from 'react-router';
import { TeamsApiError, getTeamsClient, type InvitationInfo } from '../../api/teams';
import { Button } from '../../components/ui/Button';
import { Spinner } from '../../components/ui/Spinner';
import { useAuth } from '../../providers/AuthProvider';
import { useTeam } from '../../providers/TeamProvider';
import { TeamIllustration } from './TeamWizardLayout';

type View = 'loading' | 'ready' | 'accepting' | 'success' | 'error';

const sameAddress = (a: string | undefined, b: string | undefined) => !!a && !!b && a.toLowerCase() === b.toLowerCase();

// The error of a refused acceptance, from the service's detail text.
export function acceptErrorKey(failure: unknown): string {
  const detail = failure instanceof TeamsApiError ? failure.detail : '';
  if (detail.includes('different email')) return 'accept.emailMismatch';
  if (detail.includes('already a member')) return 'accept.alreadyInTeam';
  return 'accept.error';
}

function ErrorIcon({ errorKey }: { errorKey: string }) {
  if (errorKey.includes('expired')) return <Clock className="h-12 w-12 text-amber-500" aria-hidden="true" />;
  if (errorKey.includes('cancelled')) return <XCircle className="h-12 w-12 text-destructive" aria-hidden="true" />;
  return <AlertCircle className="h-12 w-12 text-destructive" aria-hidden="true" />;
}

export function InvitationPage() {
  const { t, i18n } = useTranslation('teams');
  const navigate = useNavigate();
  const { token } = useParams();
  const { user } = useAuth();
  const { acceptInvitation } = useTeam();
  const [view, setView] = useState<View>('loading');
  const [info, setInfo] = useState<InvitationInfo | null>(null);
  const [errorKey, setErrorKey] = useState('accept.error');
  const userEmail = user?.email;

  const fail = useCallback((key: string) => {
    setErrorKey(key);
    setView('error');
  }, []);

  useEffect(() => {
    if (!token) return;
    let current = true;
    void (async () => {
      let answer: InvitationInfo;
      try {
        answer = await getTeamsClient().getInvitationInfo(token);
      } catch {
        if (current) fail('accept.notFound');
        return;
      }
      if (!current) return;
      setInfo(answer);
      if (answer.is_expired || answer.status === 'expired') fail('accept.expired');
      else if (answer.status === 'accepted') {
        if (sameAddress(userEmail, answer.email)) navigate('/', { replace: true });
        else fail('accept.accepted');
      } else if (answer.status === 'cancelled') fail('accept.cancelled');
      else if (userEmail && answer.email && !sameAddress(userEmail, answer.email)) fail('accept.emailMismatch');
      else setView('ready');
    })();
    return () => {
      current = false;
    };
  }, [token, userEmail, navigate, fail]);

  const accept = async () => {
    if (!token) return;
    setView('accepting');
    try {
      const team = await acceptInvitation(token);
      if (team) setView('success');
      else fail('accept.error');
    } catch (failure) {
      fail(acceptErrorKey(failure));
    }
  };

  const expiresOn = info?.expires_at ? new Date(info.expires_at).toLocaleDateString(i18n.language) : '';
  const description = i18n.exists(`${errorKey}Description`, { ns: 'teams' })
    ? t(`${errorKey}Description`, { email: info?.email ?? '' })
    : '';

  let content;
  if (view === 'loading' || view === 'accepting')
    content = (
      <div className="flex flex-col items-center gap-4">
        <Spinner className="h-8 w-8" />
        <p className="text-muted-foreground">{t(view === 'loading' ? 'accept.loading' : 'accept.accepting')}</p>
      </div>
    );
  else if (view === 'ready' && info)
    content = (
      <div className="flex w-full flex-col items-center gap-5 text-center">
        <Users className="h-12 w-12 text-brand-primary" aria-hidden="true" />
        <h1 className="text-2xl font-semibold">{t('accept.title')}</h1>
        {info.inviter_name && <p className="text-muted-foreground">{t('accept.invitedBy', { inviter: info.inviter_name })}</p>}
        <div className="w-full rounded-xl border border-border bg-card p-5 text-left">
          <p className="text-xs text-muted-foreground uppercase">{t('accept.teamLabel')}</p>
          <p data-slot="team-name" className="text-lg font-semibold">{info.team_name}</p>
          <p className="mt-3 text-sm text-muted-foreground">{t('accept.sentTo', { email: info.email })}</p>
          <p className="text-sm text-muted-foreground">{t('accept.expiresOn', { date: expiresOn })}</p>
        </div>
        <Button size="lg" className="w-full" onClick={() => void accept()}>
          {t('accept.button', { team: info.team_name })}
        </Button>
        <button type="button" className="cursor-pointer text-sm text-muted-foreground hover:underline" onClick={() => navigate('/')}>
          {t('common.cancel')}
        </button>
      </div>
    );
  else if (view === 'success')
    content = (
      <div className="flex flex-col items-center gap-5 text-center">
        <CheckCircle2 className="h-12 w-12 text-green-500" aria-hidden="true" />
        <h1 className="text-2xl font-semibold">{t('accept.success', { team: info?.team_name ?? '' })}</h1>
        <p className="text-muted-foreground">{t('accept.successDescription')}</p>
        <div className="flex w-full gap-3">
          <Button className="flex-1" onClick={() => navigate('/settings/team')}>
            {t('accept.goToSettings')}
          </Button>
          <Button variant="secondary" className="flex-1" onClick={() => navigate('/')}>
            {t('accept.goHome')}
          </Button>
        </div>
      </div>
    );
  else
    content = (
      <div className="flex flex-col items-center gap-5 text-center" data-error={errorKey}>
        <ErrorIcon errorKey={errorKey} />
        <h1 className="text-2xl font-semibold">{t(errorKey)}</h1>
        {description && <p className="text-muted-foreground">{description}</p>}
        <Button variant="secondary" onClick={() => navigate('/')}>
          {t('accept.goHome')}
        </Button>
      </div>
    );

  return (
    <div data-page="InvitationPage" data-view={view} className="flex h-screen w-full bg-background text-foreground">
      <div className="flex w-full items-center justify-center p-8 lg:w-1/2">
        <div className="w-full max-w-md">{content}</div>
      </div>
      <div className="hidden items-center justify-center bg-muted/40 p-12 lg:flex lg:w-1/2">
        <TeamIllustration />
      </div>
    </div>
  );
}
