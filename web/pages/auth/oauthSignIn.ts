// Sign-in through an outside identity provider: the desktop's browser opens the service's redirect
// address for a fresh session id, and the page polls the service until that session completes.
import { API_BASE_URL } from '../../api/client';
import { platformFetch } from '../../api/platformFetch';
import { openUrl } from '../../lib/bridge';
import { registrationLanguage } from '../../providers/AuthProvider';

export type OAuthProvider = 'google' | 'microsoft' | 'apple';
export type OAuthWaiting = Record<OAuthProvider, boolean>;

export const OAUTH_POLL_MS = 2000;
export const OAUTH_MAX_POLLS = 150;
export const notWaiting: OAuthWaiting = { google: false, microsoft: false, apple: false };

export interface OAuthPage {
  // The page's one timer handle.
  timer: { current: ReturnType<typeof setInterval> | null };
  setWaiting: (waiting: OAuthWaiting) => void;
  loginWithTokens: (accessToken: string, refreshToken: string, expiresIn: number) => Promise<void>;
  goHome: () => void;
}

export function oauthAddress(provider: OAuthProvider, step: 'redirect' | 'poll', query: Record<string, string>): string {
  return `${API_BASE_URL}/auth/${provider}/${step}?${new URLSearchParams(query)}`;
}

export function stopOAuthWait(page: OAuthPage) {
  if (page.timer.current !== null) clearInterval(page.timer.current);
  page.timer.current = null;
  page.setWaiting(notWaiting);
}

interface PollAnswer {
  status?: unknown;
  access_token?: string;
  refresh_token?: string;
  expires_in?: number;
}

// The timer belongs to the attempt: leaving the page does not stop it, so a late "complete" still
// signs in. Ticks do not wait for the previous poll.
export async function startOAuthSignIn(provider: OAuthProvider, page: OAuthPage): Promise<void> {
  // One attempt per page: a second click replaces the first.
  if (page.timer.current !== null) clearInterval(page.timer.current);
  page.timer.current = null;
  const sessionId = crypto.randomUUID();
  const language = registrationLanguage(globalThis.navigator?.language);
  page.setWaiting({ ...notWaiting, [provider]: true });
  try {
    await openUrl(oauthAddress(provider, 'redirect', { session_id: sessionId, language }));
  } catch {
    stopOAuthWait(page);
    return;
  }
  let polls = 0;
  const pollAddress = oauthAddress(provider, 'poll', { session_id: sessionId });
  const timer = setInterval(async () => {
    polls += 1;
    if (polls > OAUTH_MAX_POLLS) {
      stopOAuthWait(page);
      return;
    }
    let answer: PollAnswer;
    try {
      answer = (await (await platformFetch(pollAddress)).json()) as PollAnswer;
    } catch {
      return;
    }
    if (answer?.status === 'complete') {
      stopOAuthWait(page);
      try {
        await page.loginWithTokens(String(answer.access_token), String(answer.refresh_token), Number(answer.expires_in));
        page.goHome();
      } catch {
        // The buttons are usable again; nothing is shown.
      }
    } else if (answer?.status === 'error' || answer?.status === 'expired') {
      stopOAuthWait(page);
    }
  }, OAUTH_POLL_MS);
  page.timer.current = timer;
}
