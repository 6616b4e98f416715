import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useNavigate } from 'react-router';
import { AuthLayout } from '../../components/auth/AuthLayout';
import { errorMessage, translateAuthError } from '../../components/auth/authErrors';
import { Button } from '../../components/ui/Button';
import { PasswordInput } from '../../components/ui/PasswordInput';
import { useAuth } from '../../providers/AuthProvider';
import { AuthHeading, StartOverButton, AuthFooterLink } from './AuthBackButton';
import { readAuthEmail } from './authSession';
import { useLeaveWhenSignedIn } from './useLeaveWhenSignedIn';

export function LoginPage() {
  const { t } = useTranslation('common');
  const navigate = useNavigate();
  const { login } = useAuth();
  const [email] = useState(() => readAuthEmail() ?? '');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  useLeaveWhenSignedIn();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError('');
    setBusy(true);
    try {
      await login(email, password);
      navigate('/');
    } catch (failure) {
      setError(translateAuthError(errorMessage(failure), t, 'auth.login.invalidCredentials'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthLayout>
      <StartOverButton />
      <div className="my-auto w-full max-w-md">
        <AuthHeading title={t('auth.login.heading')} subtitle={t('auth.login.subtitle')} />
        <form onSubmit={submit} className="flex flex-col gap-4">
          <div data-testid="login-email" className="rounded-[12px] bg-muted/50 p-3 text-sm">
            {email}
          </div>
          <PasswordInput
            label={t('auth.login.passwordLabel')}
            placeholder={t('auth.login.passwordPlaceholder')}
            value={password}
            onChange={(event) => setPassword(event.target.value)}
            error={error || undefined}
            autoFocus
          />
          <Link to="/auth/forgot-password" className="self-end text-sm text-brand-primary">
            {t('auth.login.forgotPassword')}
          </Link>
          <Button type="submit" className="w-full" disabled={!password} loading={busy}>
            {t('auth.login.signIn')}
          </Button>
        </form>
        <AuthFooterLink question={t('auth.login.noAccount')} to="/auth/register" label={t('auth.login.signUp')} />
      </div>
    </AuthLayout>
  );
}
