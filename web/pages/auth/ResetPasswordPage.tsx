import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useNavigate } from 'react-router';
import { AuthLayout } from '../../components/auth/AuthLayout';
import { errorMessage, translateAuthError } from '../../components/auth/authErrors';
import { CodeInput } from '../../components/auth/CodeInput';
import { validatePassword } from '../../components/auth/password';
import { PasswordStrengthMeter } from '../../components/auth/PasswordStrengthMeter';
import { Button } from '../../components/ui/Button';
import { PasswordInput } from '../../components/ui/PasswordInput';
import { useAuth } from '../../providers/AuthProvider';
import { AuthBackButton } from './AuthBackButton';
import { readAuthEmail } from './authSession';

export const RESET_HAND_OVER_MS = 2000;

export function ResetPasswordPage() {
  const { t } = useTranslation('common');
  const navigate = useNavigate();
  const { resetPassword } = useAuth();
  const [email] = useState(() => readAuthEmail());
  const [step, setStep] = useState<'code' | 'password'>('code');
  // Each return to the code step shows fresh, empty boxes.
  const [codeRound, setCodeRound] = useState(0);
  const [code, setCode] = useState('');
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);
  const handOver = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (email === null) navigate('/auth/forgot-password', { replace: true });
  }, [email, navigate]);
  useEffect(() => () => {
    if (handOver.current !== null) clearTimeout(handOver.current);
  }, []);

  if (email === null) return null;

  const backToCode = () => {
    setStep('code');
    setCode('');
    setCodeRound((round) => round + 1);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError('');
    if (password !== confirmation) return setError(t('auth.validation.passwordsNoMatch'));
    const broken = validatePassword(password, t);
    if (broken) return setError(broken);
    setBusy(true);
    try {
      const answer = await resetPassword(email, code, password);
      if (answer.success) {
        setSuccess(t('auth.resetPassword.success'));
        handOver.current = setTimeout(() => navigate('/auth/login'), RESET_HAND_OVER_MS);
      } else {
        const message = answer.message ?? '';
        setError(translateAuthError(message, t, 'auth.resetPassword.failed'));
        if (message.toLowerCase().includes('code')) backToCode();
      }
    } catch (failure) {
      setError(translateAuthError(errorMessage(failure), t, 'auth.resetPassword.failed'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthLayout>
      <AuthBackButton
        onClick={() => {
          if (step === 'password') {
            backToCode();
            setError('');
          } else navigate('/auth/forgot-password');
        }}
      />
      <div className="my-auto w-full max-w-md">
        {step === 'code' ? (
          <div className="text-center">
            <h1 className="mb-2 text-3xl font-semibold">{t('auth.resetPassword.heading')}</h1>
            <p className="mb-8 text-muted-foreground">
              {t('auth.resetPassword.subtitle')} <span className="font-medium text-foreground">{email}</span>
            </p>
            <CodeInput
              key={codeRound}
              onComplete={(entered) => {
                setCode(entered);
                setStep('password');
              }}
              disabled={busy}
              error={Boolean(error)}
              className="mb-6"
            />
            {error && <p className="text-sm text-destructive" data-testid="auth-error">{error}</p>}
            <p className="mt-6 text-sm text-muted-foreground">
              {t('auth.resetPassword.didntReceive')}{' '}
              <Link to="/auth/forgot-password" className="text-brand-primary">
                {t('auth.resetPassword.requestNew')}
              </Link>
            </p>
          </div>
        ) : (
          <>
            <div className="mb-8">
              <h1 className="mb-2 text-3xl font-semibold">{t('auth.resetPassword.newPassword')}</h1>
              <p className="text-muted-foreground">{t('auth.resetPassword.newPasswordSubtitle')}</p>
            </div>
            {success && (
              <div className="mb-6 rounded-[12px] bg-green-50 p-4 text-center text-green-700" data-testid="auth-success">
                {success}
              </div>
            )}
            <form onSubmit={submit} className="flex flex-col gap-4">
              <div>
                <PasswordInput
                  label={t('auth.resetPassword.newPasswordLabel')}
                  placeholder={t('auth.resetPassword.newPasswordPlaceholder')}
                  value={password}
                  onChange={(event) => setPassword(event.target.value)}
                  autoFocus
                />
                <PasswordStrengthMeter password={password} />
              </div>
              <PasswordInput
                label={t('auth.resetPassword.confirmLabel')}
                placeholder={t('form.placeholders.confirmNewPassword')}
                value={confirmation}
                onChange={(event) => setConfirmation(event.target.value)}
                error={error || undefined}
              />
              <Button type="submit" className="w-full" disabled={!password || !confirmation} loading={busy}>
                {t('auth.resetPassword.resetButton')}
              </Button>
            </form>
          </>
        )}
      </div>
    </AuthLayout>
  );
}
