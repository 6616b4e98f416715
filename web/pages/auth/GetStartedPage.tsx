import { useRef, useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { authCheckEmail } from '../../api/auth';
import { AuthLayout } from '../../components/auth/AuthLayout';
import { AppleMark, GoogleMark, MicrosoftMark } from '../../components/auth/ProviderMarks';
import { Button } from '../../components/ui/Button';
import { Input } from '../../components/ui/Input';
import { Spinner } from '../../components/ui/Spinner';
import { usePlatform } from '../../lib/usePlatform';
import { useAuth } from '../../providers/AuthProvider';
import { writeAuthEmail } from './authSession';
import { notWaiting, startOAuthSignIn, type OAuthProvider, type OAuthWaiting } from './oauthSignIn';

const providers: { id: OAuthProvider; key: string; Mark: (props: { className?: string }) => ReactNode }[] = [
  { id: 'google', key: 'auth.oauth.continueWithGoogle', Mark: GoogleMark },
  { id: 'microsoft', key: 'auth.oauth.continueWithMicrosoft', Mark: MicrosoftMark },
  { id: 'apple', key: 'auth.oauth.continueWithApple', Mark: AppleMark },
];

function OAuthButton({ waiting, onClick, children }: { waiting: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      disabled={waiting}
      onClick={onClick}
      className="flex w-full items-center justify-center gap-3 rounded-full bg-card px-4 py-3 font-medium shadow-sm hover:bg-muted disabled:opacity-50"
    >
      {children}
    </button>
  );
}

export function GetStartedPage() {
  const { t } = useTranslation('common');
  const navigate = useNavigate();
  const { loginWithTokens } = useAuth();
  const { isMac } = usePlatform();
  const [email, setEmail] = useState('');
  const [checking, setChecking] = useState(false);
  const [waiting, setWaiting] = useState<OAuthWaiting>(notWaiting);
  const timer = useRef<ReturnType<typeof setInterval> | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!email.trim()) return;
    setChecking(true);
    writeAuthEmail(email);
    let exists = true;
    try {
      exists = (await authCheckEmail(email)).exists;
    } catch {
      // Any failure: treated as a known address.
      exists = true;
    }
    setChecking(false);
    navigate(exists === false ? '/auth/register' : '/auth/login');
  };

  const signInWith = (provider: OAuthProvider) =>
    startOAuthSignIn(provider, { timer, setWaiting, loginWithTokens, goHome: () => navigate('/') });

  return (
    <AuthLayout>
      <div className="m-auto w-full max-w-md">
        <h1 className="mb-2 text-3xl font-semibold">{t('auth.getStarted.heading')}</h1>
        <p className="mb-8 text-muted-foreground">{t('auth.getStarted.subtitle')}</p>
        <div className="mb-6 flex flex-col gap-3">
          {providers
            .filter((provider) => provider.id !== 'apple' || isMac)
            .map(({ id, key, Mark }) => (
              <OAuthButton key={id} waiting={waiting[id]} onClick={() => void signInWith(id)}>
                {waiting[id] ? <Spinner className="h-5 w-5" /> : <Mark className="h-5 w-5" />}
                {waiting[id] ? t('auth.oauth.waitingForBrowser') : t(key)}
              </OAuthButton>
            ))}
        </div>
        <div className="relative my-6 flex items-center justify-center">
          <div className="absolute inset-x-0 top-1/2 border-t border-muted" />
          <span className="relative bg-background px-4 text-sm text-muted-foreground">{t('auth.getStarted.or')}</span>
        </div>
        <form onSubmit={submit} className="flex flex-col gap-4">
          <Input
            type="email"
            value={email}
            onChange={(event) => setEmail(event.target.value)}
            placeholder={t('auth.getStarted.emailPlaceholder')}
            helperText={t('auth.getStarted.emailHelper')}
          />
          <Button type="submit" className="w-full" disabled={!email.trim()} loading={checking}>
            {t('auth.getStarted.continueEmail')}
          </Button>
        </form>
        <p className="mt-6 text-center text-xs text-muted-foreground">
          {t('auth.getStarted.termsPrefix')}{' '}
          <a className="text-brand-primary hover:underline">{t('auth.getStarted.termsOfService')}</a>{' '}
          {t('auth.getStarted.and')}{' '}
          <a className="text-brand-primary hover:underline">{t('auth.getStarted.privacyPolicy')}</a>
        </p>
      </div>
    </AuthLayout>
  );
}
