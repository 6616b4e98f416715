// The signed-in session of the main window: who is signed in, whether the address is verified, the
// current access token. Restores the session from the token store, keeps the token fresh, ends the
// session when the service refuses it, hands every token change to the native side and tells the
// overlay whether somebody is signed in.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { emitTo, subscribe } from '../lib/bridge';
import {
  AuthError,
  authChangePassword,
  authForgotPassword,
  authGetMe,
  authLogin,
  authLogout,
  authRegister,
  authRequestEmailChange,
  authResendVerification,
  authResetPassword,
  authUpdateProfile,
  authVerifyEmail,
  authVerifyEmailChange,
  isAuthFailure,
  isTokenExpired,
  mapTokenResponse,
  type AuthTokens,
  type AuthUser,
  type ProfileFields,
  type ResendVerificationResponse,
  type SuccessResponse,
} from '../api/auth';
import {
  invalidatePendingRefresh,
  onTokensRefreshed,
  pushTokenToBackend,
  refreshSessionTokens,
  refreshWithRetryOutcome,
  setSessionToken,
} from '../api/client';
import { tokenStore } from '../api/tokenStore';

export type AuthStatus = 'loading' | 'authenticated' | 'unauthenticated';

// "unknown": the session is good but GET "/auth/me" has not answered yet (the service was not
// reachable); it counts as verified, so an outage does not send a verified user to the code page.
export type EmailVerification = 'verified' | 'unverified' | 'unknown';

export interface AuthContextValue {
  status: AuthStatus;
  user: AuthUser | null;
  isEmailVerified: boolean;
  emailVerification: EmailVerification;
  accessToken: string | null;
  // A kept session whose service could not be reached: the user is the one last known, and the
  // periodic check (or the network coming back) tries again.
  serviceUnreachable: boolean;
  login(email: string, password: string): Promise<void>;
  loginWithTokens(accessToken: string, refreshToken: string, expiresIn: number): Promise<void>;
  register(email: string, password: string, name?: string): Promise<{ emailSent: boolean }>;
  logout(): Promise<void>;
  refreshTokens(): Promise<void>;
  ensureValidToken(force?: boolean): Promise<boolean>;
  waitForTokenReady(): Promise<void>;
  verifyEmail(email: string, code: string): Promise<SuccessResponse>;
  resendVerification(email: string): Promise<ResendVerificationResponse>;
  forgotPassword(email: string): Promise<SuccessResponse>;
  resetPassword(email: string, code: string, newPassword: string): Promise<SuccessResponse>;
  updateProfile(fields: ProfileFields): Promise<void>;
  changePassword(currentPassword: string, newPassword: string): Promise<SuccessResponse>;
  requestEmailChange(newEmail: string, password: string): Promise<SuccessResponse>;
  verifyEmailChange(code: string): Promise<SuccessResponse>;
}

const AuthContext = createContext<AuthContextValue | null>(null);

// The session ended in memory and on the native side, but the stored tokens could not be removed.
export class SignOutIncompleteError extends Error {
  constructor(cause: unknown) {
    super('The stored tokens could not be removed', { cause });
    this.name = 'SignOutIncompleteError';
  }
}

export const PERIODIC_CHECK_MS = 120_000;
const PERIODIC_REFRESH_BELOW_MS = 180_000;
const ENSURE_REFRESH_BELOW_MS = 60_000;
const WAKE_DEBOUNCE_MS = 2_000;
const WAKE_DELAY_MS = 2_000;
const VISIBLE_DELAY_MS = 1_000;

const SIGN_IN_LANGUAGES = ['en', 'de', 'pt'];

// The registration's language: the webview's tag up to its first "-", when the interface has it.
export function registrationLanguage(tag: string | undefined): string {
  const base = (tag ?? '').split('-')[0];
  return SIGN_IN_LANGUAGES.includes(base) ? base : 'en';
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

interface SessionState {
  status: AuthStatus;
  user: AuthUser | null;
  emailVerification: EmailVerification;
  accessToken: string | null;
  serviceUnreachable: boolean;
}

// The verification of a kept session at start: the service's own word when "/auth/me" carries it,
// else unverified while a registration waits for its code, else verified.
export function verificationAtStart(me: AuthUser, pendingEmail: string | null): EmailVerification {
  if (typeof me.email_verified === 'boolean') return me.email_verified ? 'verified' : 'unverified';
  return pendingEmail !== null ? 'unverified' : 'verified';
}

const initialState: SessionState = { status: 'loading', user: null, emailVerification: 'unverified', accessToken: null, serviceUnreachable: false };

export function AuthProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<SessionState>(initialState);
  const update = useCallback((patch: Partial<SessionState>) => setState((s) => ({ ...s, ...patch })), []);
  // The latest values for the asynchronous work, which outlives the render that started it.
  const token = useRef<string | null>(null);
  const user = useRef<AuthUser | null>(null);
  const checkInFlight = useRef<Promise<boolean> | null>(null);
  const pendingWake = useRef<Promise<void> | null>(null);
  const started = useRef(false);

  // The session's token changes here only, so that the area clients' session-token getter and the
  // state never disagree.
  const applyToken = useCallback(
    (next: string | null) => {
      token.current = next;
      setSessionToken(next);
      update({ accessToken: next });
    },
    [update],
  );

  const unreachable = useRef(false);
  const applyUser = useCallback(
    (next: AuthUser | null, patch: Partial<SessionState>) => {
      user.current = next;
      unreachable.current = patch.serviceUnreachable ?? false;
      update({ user: next, serviceUnreachable: unreachable.current, ...patch });
    },
    [update],
  );

  // The service is out of reach with a kept session: signed in as the user last known.
  const continueUnreached = useCallback(async () => {
    const known = user.current ?? (await tokenStore.getKnownUser());
    applyUser(known as AuthUser | null, { status: 'authenticated', serviceUnreachable: true });
  }, [applyUser]);

  // Store, adopt and hand over new tokens.
  const adoptTokens = useCallback(
    async (tokens: AuthTokens) => {
      invalidatePendingRefresh();
      await tokenStore.setTokens(tokens);
      applyToken(tokens.accessToken);
      await pushTokenToBackend(tokens.accessToken);
    },
    [applyToken],
  );

  // The store is tried twice: tokens left in the file would sign the user in again at the next start.
  // The session ends in memory and natively whatever the file does; the failure is answered.
  const signOutLocally = useCallback(async (): Promise<unknown> => {
    invalidatePendingRefresh();
    let failure: unknown;
    for (let attempt = 0; attempt < 2; attempt++) {
      try {
        await tokenStore.removeTokens();
        failure = undefined;
        break;
      } catch (error) {
        failure = error ?? new Error('The token store failed');
      }
    }
    if (failure !== undefined) console.error('Failed to clear tokens:', failure);
    await pushTokenToBackend(null);
    applyToken(null);
    applyUser(null, { emailVerification: 'unverified', status: 'unauthenticated' });
    return failure;
  }, [applyToken, applyUser]);

  // A changed password or address ends the session; tokens left in the store would sign the user in
  // again at the next start, so that is reported rather than passed over.
  const endSessionAfterChange = useCallback(async () => {
    const failure = await signOutLocally();
    if (failure !== undefined) throw new SignOutIncompleteError(failure);
  }, [signOutLocally]);

  // GET "/auth/me" for a session that is already counted as signed in.
  const readUser = useCallback(
    async (accessToken: string) => {
      try {
        const me = await authGetMe(accessToken);
        await tokenStore.setKnownUser(me);
        const pending = await tokenStore.getPendingVerification();
        const verification = verificationAtStart(me, pending);
        if (verification === 'verified' && pending !== null) await tokenStore.setPendingVerification(null);
        if (verification === 'unverified' && pending === null) await tokenStore.setPendingVerification(me.email);
        applyUser(me, { emailVerification: verification, status: 'authenticated' });
      } catch (error) {
        if (isAuthFailure(error)) await signOutLocally();
        else await continueUnreached();
      }
    },
    [applyUser, signOutLocally, continueUnreached],
  );

  // Refreshes made elsewhere (an area client's 401) reach the session's copy at once.
  useEffect(() => onTokensRefreshed((tokens) => applyToken(tokens.accessToken)), [applyToken]);

  // Start-up, once.
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void (async () => {
      try {
        const stored = await tokenStore.getTokens();
        if (!stored) return update({ status: 'unauthenticated' });
        // A registration still waiting for its code stays unverified when the service cannot say.
        update({ emailVerification: (await tokenStore.getPendingVerification()) !== null ? 'unverified' : 'unknown' });
        if (isTokenExpired(stored)) {
          const outcome = await refreshWithRetryOutcome(3);
          if (outcome.refused) return void (await signOutLocally());
          if (outcome.tokens) {
            applyToken(outcome.tokens.accessToken);
          } else {
            // The service was out of reach: keep the stored session; the periodic check refreshes it
            // once the service answers.
            applyToken(stored.accessToken);
            await pushTokenToBackend(stored.accessToken);
            return void (await continueUnreached());
          }
        } else {
          applyToken(stored.accessToken);
          await pushTokenToBackend(stored.accessToken);
        }
        await readUser(token.current!);
      } catch (error) {
        console.error('[Auth] Session start failed:', error);
        update({ status: 'unauthenticated' });
      }
    })();
  }, [applyToken, readUser, signOutLocally, update, continueUnreached]);

  const ensureValidToken = useCallback(
    (force = false): Promise<boolean> => {
      checkInFlight.current ??= (async () => {
        try {
          const stored = await tokenStore.getTokens();
          if (!stored) return false;
          if (force || stored.expiresAt - Date.now() < ENSURE_REFRESH_BELOW_MS) {
            if (!(await refreshSessionTokens())) return false;
          }
          return true;
        } catch (error) {
          if (isAuthFailure(error)) await signOutLocally();
          return false;
        } finally {
          checkInFlight.current = null;
        }
      })();
      return checkInFlight.current;
    },
    [signOutLocally],
  );

  // While signed in: the periodic check, the wake and the visibility handlers.
  const signedIn = state.status === 'authenticated';
  useEffect(() => {
    if (!signedIn) return;
    let active = true;
    const check = async () => {
      try {
        const stored = await tokenStore.getTokens();
        if (!stored || !active) return;
        if (stored.expiresAt - Date.now() < PERIODIC_REFRESH_BELOW_MS) await refreshSessionTokens();
        if (active && (!user.current || unreachable.current) && token.current) await readUser(token.current);
      } catch (error) {
        if (active && isAuthFailure(error)) await signOutLocally();
      }
    };
    void check();
    const timer = setInterval(() => void check(), PERIODIC_CHECK_MS);
    // The network coming back is worth a check at once when the service was out of reach.
    const onOnline = () => unreachable.current && void check();
    const hasWindow = typeof window !== 'undefined';
    if (hasWindow) window.addEventListener('online', onOnline);

    let lastWake = 0;
    const stopWake = subscribe('system:wake', () => {
      const now = Date.now();
      if (lastWake !== 0 && now - lastWake < WAKE_DEBOUNCE_MS) return;
      lastWake = now;
      let release!: () => void;
      pendingWake.current = new Promise<void>((resolve) => (release = resolve));
      void (async () => {
        try {
          await sleep(WAKE_DELAY_MS);
          await ensureValidToken(true);
        } catch (error) {
          console.error('[Auth] Wake handler error (non-fatal):', error);
        } finally {
          pendingWake.current = null;
          release();
        }
      })();
    });

    const visibilityTimers = new Set<ReturnType<typeof setTimeout>>();
    const onVisibility = () => {
      if (document.visibilityState !== 'visible') return;
      const t = setTimeout(() => {
        visibilityTimers.delete(t);
        void ensureValidToken(false);
      }, VISIBLE_DELAY_MS);
      visibilityTimers.add(t);
    };
    const hasDocument = typeof document !== 'undefined';
    if (hasDocument) document.addEventListener('visibilitychange', onVisibility);

    return () => {
      active = false;
      clearInterval(timer);
      stopWake();
      for (const t of visibilityTimers) clearTimeout(t);
      if (hasDocument) document.removeEventListener('visibilitychange', onVisibility);
      if (hasWindow) window.removeEventListener('online', onOnline);
    };
  }, [signedIn, ensureValidToken, readUser, signOutLocally]);

  // The overlay's sign-in status: at mount, at every change, and in answer to the overlay's ready.
  const isEmailVerified = state.emailVerification !== 'unverified';
  const overlaySignedIn = state.status === 'authenticated' && isEmailVerified && state.accessToken !== null;
  useEffect(() => {
    const send = () => emitTo('overlay', 'overlay:auth-status', { isAuthenticated: overlaySignedIn }).catch(() => {});
    void send();
    return subscribe('overlay:ready', () => void send());
  }, [overlaySignedIn, state.status, state.emailVerification, state.accessToken]);

  const signInWith = useCallback(
    async (tokens: AuthTokens, verification: EmailVerification) => {
      await adoptTokens(tokens);
      const me = await authGetMe(tokens.accessToken);
      await tokenStore.setKnownUser(me);
      applyUser(me, { emailVerification: verification, status: 'authenticated' });
    },
    [adoptTokens, applyUser],
  );

  const requireToken = useCallback((): string => {
    if (!token.current) throw new AuthError('Not authenticated', 401);
    return token.current;
  }, []);

  const value = useMemo<AuthContextValue>(
    () => ({
      status: state.status,
      user: state.user,
      isEmailVerified,
      emailVerification: state.emailVerification,
      accessToken: state.accessToken,
      serviceUnreachable: state.serviceUnreachable,
      login: async (email, password) => signInWith(mapTokenResponse(await authLogin({ email, password })), 'verified'),
      loginWithTokens: async (accessToken, refreshToken, expiresIn) =>
        signInWith({ accessToken, refreshToken, expiresAt: Date.now() + expiresIn * 1000 }, 'verified'),
      register: async (email, password, name) => {
        const language = registrationLanguage(globalThis.navigator?.language);
        const answer = await authRegister({ email, password, name, language });
        await signInWith(mapTokenResponse(answer), 'unverified');
        await tokenStore.setPendingVerification(email);
        return { emailSent: answer.email_sent };
      },
      logout: async () => {
        if (token.current) await authLogout(token.current).catch(() => {});
        const failure = await signOutLocally();
        if (failure !== undefined) throw failure;
      },
      refreshTokens: async () => {
        if (!(await tokenStore.getTokens()) || !(await refreshSessionTokens()))
          throw new AuthError('No tokens found', 401);
      },
      ensureValidToken,
      waitForTokenReady: async () => {
        await pendingWake.current;
      },
      verifyEmail: async (email, code) => {
        const answer = await authVerifyEmail({ email, code });
        if (answer.success) {
          await tokenStore.setPendingVerification(null);
          update({ emailVerification: 'verified' });
        }
        return answer;
      },
      resendVerification: (email) => authResendVerification({ email }),
      forgotPassword: (email) => authForgotPassword({ email }),
      resetPassword: (email, code, newPassword) => authResetPassword({ email, code, new_password: newPassword }),
      updateProfile: async (fields) => {
        const me = await authUpdateProfile(requireToken(), fields);
        applyUser(me, {});
      },
      changePassword: async (currentPassword, newPassword) => {
        const answer = await authChangePassword(requireToken(), {
          current_password: currentPassword,
          new_password: newPassword,
        });
        if (answer.success) await endSessionAfterChange();
        return answer;
      },
      requestEmailChange: (newEmail, password) =>
        Promise.resolve().then(() => authRequestEmailChange(requireToken(), { new_email: newEmail, password })),
      verifyEmailChange: async (code) => {
        const answer = await authVerifyEmailChange(requireToken(), { code });
        if (answer.success) await endSessionAfterChange();
        return answer;
      },
    }),
    [state, isEmailVerified, signInWith, signOutLocally, endSessionAfterChange, ensureValidToken, update, applyUser, requireToken],
  );

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth must be used within an AuthProvider');
  return value;
}

// For tests of the gates and pages: a session value given outright.
export const AuthContextProvider = AuthContext.Provider;

// For the pages that run a native dictation: the native side asks for a fresh token when the service
// refused its own, and waits for the next hand-over.
export function useTokenRefreshNeeded() {
  const { ensureValidToken } = useAuth();
  useEffect(() => subscribe('token-refresh-needed', () => void ensureValidToken(true)), [ensureValidToken]);
}
