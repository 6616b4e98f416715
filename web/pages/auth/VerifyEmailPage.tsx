import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { AuthLayout } from '../../components/auth/AuthLayout';
import { errorMessage, translateAuthError } from '../../components/auth/authErrors';
import { CodeInput } from '../../components/auth/CodeInput';
import { useAuth } from '../../providers/AuthProvider';
import { EMAIL_SEND_FAILED_KEY, forgetAuthEmail, readAuthEmail } from './authSession';
import { useLeaveWhenSignedIn } from './useLeaveWhenSignedIn';

export const VERIFIED_HAND_OVER_MS = 1500;
const DEFAULT_RESEND_WAIT_S = 60;

// Read when the page opens and removed once it is shown, so a reload no longer shows the warning. The
// removal waits for the commit: a first render that React throws away and redoes reads it again.
const sendFailedMark = () => sessionStorage.getItem(EMAIL_SEND_FAILED_KEY) === 'true';

export function VerifyEmailPage() {
  const { t } = useTranslation('common');
  const navigate = useNavigate();
  const { verifyEmail, resendVerification, status, user, isEmailVerified } = useAuth();
  // The address the registration handed over, or, after a restart, that of the kept session still
  // waiting for its code.
  const [handedOver] = useState(() => readAuthEmail());
  const email = handedOver ?? (status === 'authenticated' && !isEmailVerified ? (user?.email ?? null) : null);
  const [sendFailed, setSendFailed] = useState(() => email !== null && sendFailedMark());
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);
  const [secondsLeft, setSecondsLeft] = useState(0);
  const handOver = useRef<ReturnType<typeof setTimeout> | null>(null);
  useLeaveWhenSignedIn({ verified: true });

  useEffect(() => {
    if (email === null && status !== 'loading') navigate('/auth/get-started', { replace: true });
  }, [email, status, navigate]);

  useEffect(() => {
    if (email !== null) sessionStorage.removeItem(EMAIL_SEND_FAILED_KEY);
  }, [email]);

  useEffect(() => {
    if (secondsLeft <= 0) return;
    const tick = setTimeout(() => setSecondsLeft((seconds) => seconds - 1), 1000);
    return () => clearTimeout(tick);
  }, [secondsLeft]);

  useEffect(() => () => {
    if (handOver.current !== null) clearTimeout(handOver.current);
  }, []);

  if (email === null) return null;

  const verify = async (code: string) => {
    setError('');
    setBusy(true);
    try {
      const answer = await verifyEmail(email, code);
      if (answer.success) {
        setSuccess(t('auth.verifyEmail.success'));
        forgetAuthEmail();
        handOver.current = setTimeout(() => navigate('/'), VERIFIED_HAND_OVER_MS);
      } else {
        setError(translateAuthError(answer.message ?? '', t, 'auth.verifyEmail.failed'));
      }
    } catch (failure) {
      setError(translateAuthError(errorMessage(failure), t, 'auth.verifyEmail.invalidCode'));
    } finally {
      setBusy(false);
    }
  };

  const resend = async () => {
    setError('');
    setSuccess('');
    setSendFailed(false);
    try {
      const answer = await resendVerification(email);
      if (answer.success) {
        if (answer.email_sent === false) setSendFailed(true);
        else setSuccess(t('auth.verifyEmail.codeSent'));
        setSecondsLeft(answer.can_resend_in || DEFAULT_RESEND_WAIT_S);
      } else {
        setError(translateAuthError(answer.message ?? '', t, 'auth.verifyEmail.resendFailed'));
        if (answer.can_resend_in) setSecondsLeft(answer.can_resend_in);
      }
    } catch (failure) {
      setError(translateAuthError(errorMessage(failure), t, 'auth.verifyEmail.resendFailed'));
    }
  };

  return (
    <AuthLayout>
      <div className="m-auto w-full max-w-md text-center">
        <div className="mb-8">
          <h1 className="mb-2 text-3xl font-semibold">{t('auth.verifyEmail.heading')}</h1>
          <p className="text-muted-foreground">
            {t('auth.verifyEmail.subtitle')} <span className="font-medium text-foreground">{email}</span>
          </p>
        </div>
        {sendFailed && (
          <div role="alert" className="mb-6 rounded-[12px] bg-amber-50 p-4 text-center text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-100">
            <p className="font-medium">{t('auth.emailSendFailed.title')}</p>
            <p className="text-xs">{t('auth.emailSendFailed.description')}</p>
          </div>
        )}
        <CodeInput onComplete={(code) => void verify(code)} disabled={busy} error={Boolean(error)} className="mb-6" />
        {error && <p className="text-sm text-destructive" data-testid="auth-error">{error}</p>}
        {success && <p className="text-sm text-green-600" data-testid="auth-success">{success}</p>}
        {busy && <div className="mx-auto mt-4 h-5 w-5 animate-spin rounded-full border-2 border-brand-primary border-t-transparent" />}
        <p className="mt-6 text-sm text-muted-foreground">
          {t('auth.verifyEmail.didntReceive')}{' '}
          {secondsLeft > 0 ? (
            <span data-testid="resend-in">{t('auth.verifyEmail.resendIn', { count: secondsLeft })}</span>
          ) : (
            <button type="button" onClick={() => void resend()} className="font-medium text-brand-primary">
              {t('auth.verifyEmail.resend')}
            </button>
          )}
        </p>
        <button
          type="button"
          onClick={() => {
            forgetAuthEmail();
            navigate('/auth/get-started');
          }}
          className="mt-4 text-sm text-muted-foreground"
        >
          {t('auth.verifyEmail.differentEmail')}
        </button>
      </div>
    </AuthLayout>
  );
}
