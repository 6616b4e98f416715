import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useSearchParams } from 'react-router';
import { AuthLayout } from '../../components/auth/AuthLayout';
import { errorMessage, translateAuthError } from '../../components/auth/authErrors';
import { useAuth } from '../../providers/AuthProvider';

export function GoogleCallbackPage() {
  const { t } = useTranslation('common');
  const navigate = useNavigate();
  const { loginWithTokens } = useAuth();
  const [query] = useSearchParams();
  const [error, setError] = useState('');
  // Read through a ref: the session's functions change as it signs in, and that must not start the
  // sign-in again.
  const session = useRef({ t, loginWithTokens, navigate });
  session.current = { t, loginWithTokens, navigate };

  useEffect(() => {
    const { t, loginWithTokens, navigate } = session.current;
    let current = true;
    const failed = query.get('error');
    const accessToken = query.get('access_token');
    const refreshToken = query.get('refresh_token');
    const expiresIn = query.get('expires_in');
    if (failed !== null) {
      setError(failed);
    } else if (!accessToken || !refreshToken || !expiresIn) {
      setError(t('auth.login.invalidCredentials'));
    } else {
      setError('');
      loginWithTokens(accessToken, refreshToken, Number.parseInt(expiresIn, 10)).then(
        () => current && navigate('/', { replace: true }),
        (failure) => current && setError(translateAuthError(errorMessage(failure), t, 'auth.login.invalidCredentials')),
      );
    }
    return () => {
      current = false;
    };
  }, [query]);

  return (
    <AuthLayout>
      <div className="m-auto flex flex-col items-center text-center">
        {error ? (
          <>
            {/* The service's text, shown as text. */}
            <p className="text-destructive" data-testid="auth-error">{error}</p>
            <button type="button" onClick={() => navigate('/auth/get-started')} className="mt-4 text-brand-primary hover:underline">
              Try again
            </button>
          </>
        ) : (
          <div className="h-8 w-8 animate-spin rounded-full border-4 border-brand-primary border-t-transparent" />
        )}
      </div>
    </AuthLayout>
  );
}
