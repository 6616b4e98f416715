import { Check } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { AuthError } from '../../api/auth';
import { AuthLayout } from '../../components/auth/AuthLayout';
import { translateAuthError } from '../../components/auth/authErrors';
import { Button } from '../../components/ui/Button';
import { Input } from '../../components/ui/Input';
import { useAuth } from '../../providers/AuthProvider';
import { AuthBackButton, AuthHeading, AuthFooterLink } from './AuthBackButton';
import { writeAuthEmail } from './authSession';

export function ForgotPasswordPage() {
  const { t } = useTranslation('common');
  const navigate = useNavigate();
  const { forgotPassword } = useAuth();
  const [email, setEmail] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [sent, setSent] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError('');
    setBusy(true);
    try {
      const answer = await forgotPassword(email);
      if (answer.success) {
        writeAuthEmail(email);
        setSent(true);
      } else {
        setError(translateAuthError(answer.message ?? '', t, 'auth.forgotPassword.failed'));
      }
    } catch (failure) {
      // A refusal keeps the sent view, so the page does not tell whether the address has an
      // account; without any answer nothing was sent, and the user must know.
      if (failure instanceof AuthError) setSent(true);
      else setError(t('auth.forgotPassword.failed'));
    } finally {
      setBusy(false);
    }
  };

  if (sent)
    return (
      <AuthLayout>
        <div className="m-auto w-full max-w-md text-center">
          <div className="mx-auto mb-6 flex h-16 w-16 items-center justify-center rounded-full bg-green-100">
            <Check className="h-8 w-8 text-green-600" aria-hidden="true" />
          </div>
          <h1 className="mb-2 text-3xl font-semibold">{t('auth.forgotPassword.checkEmail')}</h1>
          <p className="mb-8 text-muted-foreground">
            {t('auth.forgotPassword.sentTo')} <span className="font-medium text-foreground">{email}</span>
          </p>
          <Button className="w-full" onClick={() => navigate('/auth/reset-password')}>
            {t('auth.forgotPassword.enterCode')}
          </Button>
          <p className="mt-6 text-sm text-muted-foreground">
            {t('auth.forgotPassword.didntReceive')}{' '}
            <button type="button" className="text-brand-primary" onClick={() => setSent(false)}>
              {t('auth.forgotPassword.tryAgain')}
            </button>
          </p>
        </div>
      </AuthLayout>
    );

  return (
    <AuthLayout>
      <AuthBackButton onClick={() => navigate('/auth/login')} />
      <div className="my-auto w-full max-w-md">
        <AuthHeading title={t('auth.forgotPassword.heading')} subtitle={t('auth.forgotPassword.subtitle')} />
        <form onSubmit={submit} className="flex flex-col gap-4">
          <Input
            type="email"
            label={t('auth.forgotPassword.emailLabel')}
            placeholder="you@example.com"
            value={email}
            onChange={(event) => setEmail(event.target.value)}
            error={error || undefined}
            autoFocus
          />
          <Button type="submit" className="w-full" disabled={!email} loading={busy}>
            {t('auth.forgotPassword.sendCode')}
          </Button>
        </form>
        <AuthFooterLink question={t('auth.forgotPassword.rememberPassword')} to="/auth/login" label={t('auth.login.signIn')} />
      </div>
    </AuthLayout>
  );
}
