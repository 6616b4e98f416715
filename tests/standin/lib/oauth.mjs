// Outside-provider sign-in: the page the desktop's browser opens ("/auth/{provider}/redirect") and
// the poll the web interface sends until the attempt ends. An attempt waits until the control API
// completes, fails or expires it; completion carries a token pair of a real stand-in account.
import { readTestToken } from '../../../service/lib/token.mjs';

const PROVIDER = '(google|microsoft|apple)';
const REDIRECT = new RegExp(`^/auth/${PROVIDER}/redirect$`);
const POLL = new RegExp(`^/auth/${PROVIDER}/poll$`);

const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

// session id -> { provider, language, status, tokens? }; an attempt becomes known by its redirect
// or its first poll, whichever comes first.
function attemptOf(accounts, sessionId, provider) {
  let attempt = accounts.oauth.get(sessionId);
  if (!attempt) {
    attempt = { sessionId, provider, language: null, status: 'waiting' };
    accounts.oauth.set(sessionId, attempt);
  }
  return attempt;
}

export function oauthRoutes(standin) {
  const accounts = standin.accounts;
  const cors = (req) => ({ 'access-control-allow-origin': req.headers.origin ?? '*', vary: 'Origin' });
  return [
    {
      method: 'GET', path: REDIRECT,
      handle: ({ url, send }) => {
        const [, provider] = url.pathname.match(REDIRECT);
        const sessionId = url.searchParams.get('session_id') ?? '';
        const attempt = attemptOf(accounts, sessionId, provider);
        attempt.language = url.searchParams.get('language');
        const html = `<!doctype html><meta charset="utf-8"><title>Stand-in ${escapeHtml(provider)} sign-in</title>`
          + `<p>Stand-in ${escapeHtml(provider)} sign-in for session ${escapeHtml(sessionId)}.</p>`;
        send(200, html, { 'content-type': 'text/html; charset=utf-8' });
      },
    },
    {
      method: 'GET', path: POLL,
      handle: ({ req, url, send }) => {
        const [, provider] = url.pathname.match(POLL);
        const sessionId = url.searchParams.get('session_id');
        if (!sessionId) return send(422, { detail: 'session_id is required' }, cors(req));
        const attempt = attemptOf(accounts, sessionId, provider);
        if (attempt.status === 'complete') return send(200, { status: 'complete', ...attempt.tokens }, cors(req));
        send(200, { status: attempt.status }, cors(req));
      },
    },
  ];
}

// Control: GET /_standin/oauth lists the attempts; POST /_standin/oauth
// { session_id, status: "complete" | "error" | "expired", email } ends one ("complete" signs in the
// account of that address, made verified when it does not exist yet).
export function oauthControlRoutes(standin) {
  const accounts = standin.accounts;
  return [
    {
      method: 'GET', path: '/_standin/oauth',
      handle: ({ send }) => send(200, [...accounts.oauth.values()].map(({ tokens: _t, ...a }) => a)),
    },
    {
      method: 'POST', path: '/_standin/oauth',
      handle: ({ body, send }) => {
        let spec;
        try {
          spec = JSON.parse(body.toString('utf8'));
        } catch (err) {
          return send(400, { detail: `bad attempt: ${err.message}` });
        }
        const attempt = accounts.oauth.get(spec?.session_id);
        if (!attempt) return send(404, { detail: 'no such attempt' });
        if (!['complete', 'error', 'expired'].includes(spec.status)) return send(400, { detail: 'status must be complete, error or expired' });
        attempt.status = spec.status;
        if (spec.status === 'complete') {
          const email = spec.email ?? `${attempt.provider}-user@example.com`;
          const user = accounts.create({ email, name: spec.name ?? 'Provider User', verified: true }) ?? accounts.byEmail(email);
          user.linked_accounts = [{ provider: attempt.provider }];
          attempt.tokens = accounts.issue(user);
          attempt.userId = readTestToken(attempt.tokens.access_token)?.sub;
        }
        send(200, { session_id: attempt.sessionId, status: attempt.status, userId: attempt.userId ?? null });
      },
    },
  ];
}
