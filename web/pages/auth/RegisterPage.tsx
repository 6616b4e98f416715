import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { AuthLayout } from '../../components/auth/AuthLayout';
import { errorMessage, translateAuthError } from '../../components/auth/authErrors';
import { validatePassword } from '../../components/auth/password';
import { PasswordStrengthMeter } from '../../components/auth/PasswordStrengthMeter';
import { Button } from '../../components/ui/Button';
import { Input } from '../../components/ui/Input';
import { PasswordInput } from '../../components/ui/PasswordInput';
import { useAuth } from '../../providers/AuthProvider';
import { AuthHeading, StartOverButton, AuthFooterLink } from './AuthBackButton';
import { EMAIL_SEND_FAILED_KEY, readAuthEmail, writeAuthEmail } from './authSession';
import { useLeaveWhenSignedIn } from './useLeaveWhenSignedIn';

export function RegisterPage() {
  const { t } = useTranslation('common');
  const navigate = useNavigate();
  const { register } = useAuth();
  const [stored] = useState(() => readAuthEmail());
  const [name, setName] = useState('');
  const [email, setEmail] = useState(stored ?? '');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  useLeaveWhenSignedIn({ hold: busy });

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError('');
    const broken = validatePassword(password, t);
    if (broken) return setError(broken);
    // Busy stays set after a success: the page is on its way to the code page and must not follow
    // the new session to "/" first.
    setBusy(true);
    try {
      // Without a name the request carries none.
      const { emailSent } = await register(email, password, name || undefined);
      writeAuthEmail(email);
      if (emailSent === false) sessionStorage.setItem(EMAIL_SEND_FAILED_KEY, 'true');
      else sessionStorage.removeItem(EMAIL_SEND_FAILED_KEY);
      navigate('/auth/verify-email');
    } catch (failure) {
      setError(translateAuthError(errorMessage(failure), t, 'auth.register.registrationFailed'));
      setBusy(false);
    }
  };

  return (
    <AuthLayout>
      <StartOverButton />
      <div className="my-auto w-full max-w-md">
        <AuthHeading title={t('auth.register.heading')} subtitle={t('auth.register.subtitle')} />
        <form onSubmit={submit} className="flex flex-col gap-4">
          <Input
            label={t('auth.register.nameLabel')}
            placeholder={t('form.placeholders.yourName')}
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
          <Input
            type="email"
            label={t('auth.register.emailLabel')}
            placeholder="you@example.com"
            value={email}
            disabled={Boolean(stored)}
            onChange={(event) => setEmail(event.target.value)}
          />
          <div>
            <PasswordInput
              label={t('auth.register.passwordLabel')}
              placeholder={t('form.placeholders.createPassword')}
              value={password}
              onChange={(event) => setPassword(event.target.value)}
              error={error || undefined}
            />
            <PasswordStrengthMeter password={password} showHint />
          </div>
          <Button type="submit" className="w-full" disabled={!email || !password} loading={busy}>
            {t('auth.register.createAccount')}
          </Button>
        </form>
        <AuthFooterLink question={t('auth.register.hasAccount')} to="/auth/login" label={t('auth.register.signIn')} />
      </div>
    </AuthLayout>
  );
}
