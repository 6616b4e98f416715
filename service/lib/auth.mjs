// The "/auth" family: accounts in memory (passwords as scrypt hashes), three-part access tokens whose "sub" is the user id,
// opaque refresh tokens that rotate (each is good for one refresh; a reused one is refused), and the
// mailed codes in a mailbox the control API reads. Pages call these from their own origin, so every
// answer carries CORS headers and preflights are answered.
//
// Per path, the scenario may replace the answer: { "/auth/me": { "attempts": [{ "status": 401 }] } }.
// A behaviour with `status`, `body`, `hang` or `close` answers that instead of the account logic;
// one with only `delayMs` waits, then answers as usual.
import crypto from 'node:crypto';

import { replyWith } from './http_reply.mjs';
import { makeTestToken, readTestToken } from './token.mjs';

const ACCESS_SECONDS = 3600;
export const ALLOWED_HEADERS = 'Content-Type, Authorization, X-Voxlane-Client, X-Team-ID';
const ALLOWED_METHODS = 'GET, POST, PUT, DELETE';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Passwords are kept only as scrypt hashes: "scrypt$SALT$HASH", both base64url.
function hashPassword(password) {
  const salt = crypto.randomBytes(16);
  const hash = crypto.scryptSync(String(password), salt, 32);
  return `scrypt$${salt.toString('base64url')}$${hash.toString('base64url')}`;
}

function passwordMatches(user, password) {
  const [kind, salt, hash] = String(user.passwordHash ?? '').split('$');
  if (kind !== 'scrypt' || typeof password !== 'string') return false;
  const expected = Buffer.from(hash, 'base64url');
  const actual = crypto.scryptSync(password, Buffer.from(salt, 'base64url'), expected.length);
  return crypto.timingSafeEqual(actual, expected);
}

const MAIL_SUBJECTS = { verify: 'Verification code', reset: 'Password reset code', 'email-change': 'E-mail change code' };

export class Accounts {
  // options: { secret (signs the tokens), onMail(line) (each mailed code as one line of text) }
  constructor({ secret, onMail } = {}) {
    this.secret = secret;
    this.onMail = onMail;
    this.clear();
  }

  // What a restart needs to keep every account signed in, with its codes still good.
  toState() {
    const { users, access, refresh, usedRefresh, mailbox, current } = this;
    return { users, access, refresh, usedRefresh, mailbox, current };
  }

  restore(state) {
    for (const key of ['users', 'access', 'refresh', 'usedRefresh', 'mailbox', 'current']) if (state[key] !== undefined) this[key] = state[key];
  }

  setPassword(user, password) {
    user.passwordHash = hashPassword(password);
  }

  passwordMatches(user, password) {
    return passwordMatches(user, password);
  }

  clear() {
    this.users = new Map(); // id -> user
    this.access = new Map(); // access token -> user id
    this.refresh = new Map(); // refresh token -> user id
    this.usedRefresh = new Set();
    this.mailbox = [];
    this.oauth = new Map(); // provider sign-in attempts by session id
    this.current = new Map(); // user id -> the one access token the data routes accept
  }

  byEmail(email) {
    return [...this.users.values()].find((u) => u.email === email);
  }

  // `onboarded`: whether the onboarding counts as finished (accounts made through the control API
  // are, a registration's are not).
  create({ email, password = 'Passw0rd!', name = 'Stand-in User', language = 'en', verified = true, onboarded = true }) {
    if (this.byEmail(email)) return null;
    const user = {
      id: `user-${crypto.randomUUID()}`, email, name, language, verified, passwordHash: hashPassword(password),
      onboarding: { completed: onboarded === true, current_step: onboarded === true ? 7 : 0 },
      created_at: new Date().toISOString(), has_password: true, linked_accounts: [], discovery_source: null,
    };
    this.users.set(user.id, user);
    return user;
  }

  // A new pair for the user: { access_token, refresh_token, expires_in }.
  issue(user, expiresIn = ACCESS_SECONDS) {
    const access = makeTestToken({ sub: user.id, expiresIn, claims: { jti: crypto.randomUUID() }, secret: this.secret });
    const refresh = `refresh-${crypto.randomBytes(18).toString('base64url')}`;
    this.access.set(access, user.id);
    this.current.set(user.id, access);
    this.refresh.set(refresh, user.id);
    return { access_token: access, refresh_token: refresh, expires_in: expiresIn };
  }

  mail(to, kind, user) {
    const code = String(crypto.randomInt(0, 1_000_000)).padStart(6, '0');
    this.mailbox.push({ to, kind, code, userId: user.id, ms: Date.now() });
    this.onMail?.(`${MAIL_SUBJECTS[kind] ?? kind} for ${to}: ${code}`);
    return code;
  }

  // The newest unused code of that kind for that address.
  takeCode(to, kind, code) {
    const index = this.mailbox.findLastIndex((m) => m.to === to && m.kind === kind);
    if (index < 0 || this.mailbox[index].code !== code) return null;
    const [message] = this.mailbox.splice(index, 1);
    return message;
  }
}

// The public form of a user, as GET /auth/me answers it.
const publicUser = ({ passwordHash: _passwordHash, verified, onboarding: _onboarding, ...user }) => ({ ...user, email_verified: verified });

// The signed-in user of the bearer token, or null with a 401 sent.
export function signedInUser(accounts, { req, send }) {
  const [, token] = (req.headers.authorization ?? '').match(/^Bearer (.+)$/) ?? [];
  const id = token && accounts.access.get(token);
  const claims = token && readTestToken(token);
  if (!id || !claims || claims.exp * 1000 <= Date.now()) {
    send(401, { detail: 'Invalid or expired token' });
    return null;
  }
  return accounts.users.get(id);
}

export function authRoutes(standin) {
  const accounts = standin.accounts;
  const routes = [];
  const route = (method, path, handler) =>
    routes.push({ method, path, handle: (ctx) => answer(standin, ctx, path, handler) });

  const signedIn = (ctx) => signedInUser(accounts, ctx);

  route('POST', '/auth/check-email', ({ json, send }) => send(200, { exists: Boolean(accounts.byEmail(json.email)) }));

  route('POST', '/auth/register', ({ json, send }) => {
    if (!json.email || !json.password) return send(422, { detail: 'Email and password are required' });
    const user = accounts.create({ ...json, verified: false, onboarded: false });
    if (!user) return send(400, { detail: 'Email already registered' });
    accounts.mail(user.email, 'verify', user);
    send(200, { ...accounts.issue(user), email_sent: true });
  });

  route('POST', '/auth/login', ({ json, send }) => {
    const user = accounts.byEmail(json.email);
    if (!user || !accounts.passwordMatches(user, json.password)) return send(401, { detail: 'Invalid email or password' });
    send(200, accounts.issue(user));
  });

  route('POST', '/auth/logout', (ctx) => {
    if (!signedIn(ctx)) return;
    const [, token] = ctx.req.headers.authorization.match(/^Bearer (.+)$/);
    accounts.access.delete(token);
    ctx.send(200, { success: true });
  });

  route('POST', '/auth/refresh', ({ json, send }) => {
    const id = accounts.refresh.get(json.refresh_token);
    if (!id) {
      const reused = accounts.usedRefresh.has(json.refresh_token);
      standin.log.add({ kind: 'refresh-refused', reused });
      return send(401, { detail: 'Invalid or expired refresh token' });
    }
    accounts.refresh.delete(json.refresh_token);
    accounts.usedRefresh.add(json.refresh_token);
    send(200, accounts.issue(accounts.users.get(id)));
  });

  route('GET', '/auth/me', (ctx) => {
    const user = signedIn(ctx);
    if (user) ctx.send(200, publicUser(user));
  });

  route('POST', '/auth/verify-email', ({ json, send }) => {
    const user = accounts.byEmail(json.email);
    if (!user || !accounts.takeCode(json.email, 'verify', json.code))
      return send(200, { success: false, message: 'Invalid or expired verification code' });
    user.verified = true;
    send(200, { success: true, message: 'Email verified successfully' });
  });

  route('POST', '/auth/resend-verification', ({ json, send }) => {
    const user = accounts.byEmail(json.email);
    if (user && !user.verified) accounts.mail(user.email, 'verify', user);
    send(200, { success: true, email_sent: Boolean(user && !user.verified), can_resend_in: 60, message: 'Verification email sent' });
  });

  route('POST', '/auth/forgot-password', ({ json, send }) => {
    const user = accounts.byEmail(json.email);
    if (user) accounts.mail(user.email, 'reset', user);
    send(200, { success: true, message: 'If the address is registered, a reset code was sent' });
  });

  route('POST', '/auth/reset-password', ({ json, send }) => {
    const user = accounts.byEmail(json.email);
    if (!user || !accounts.takeCode(json.email, 'reset', json.code))
      return send(200, { success: false, message: 'Invalid or expired reset code' });
    accounts.setPassword(user, json.new_password);
    send(200, { success: true, message: 'Password reset successfully' });
  });

  route('PUT', '/auth/profile', (ctx) => {
    const user = signedIn(ctx);
    if (!user) return;
    for (const field of ['name', 'language']) if (typeof ctx.json[field] === 'string') user[field] = ctx.json[field];
    ctx.send(200, publicUser(user));
  });

  route('PUT', '/auth/change-password', (ctx) => {
    const user = signedIn(ctx);
    if (!user) return;
    const { current_password: current, new_password: next } = ctx.json;
    if (!accounts.passwordMatches(user, current)) return ctx.send(200, { success: false, message: 'Current password is incorrect' });
    if (current === next)
      return ctx.send(200, { success: false, message: 'New password must be different from current password' });
    accounts.setPassword(user, next);
    ctx.send(200, { success: true, message: 'Password changed successfully' });
  });

  route('POST', '/auth/request-email-change', (ctx) => {
    const user = signedIn(ctx);
    if (!user) return;
    const { new_email: next, password } = ctx.json;
    if (!accounts.passwordMatches(user, password)) return ctx.send(200, { success: false, message: 'Password is incorrect' });
    if (next === user.email) return ctx.send(200, { success: false, message: 'New email must be different from current email' });
    if (accounts.byEmail(next)) return ctx.send(200, { success: false, message: 'Email address is already registered' });
    user.pendingEmail = next;
    accounts.mail(next, 'email-change', user);
    ctx.send(200, { success: true, message: 'Verification code sent to the new address' });
  });

  route('POST', '/auth/verify-email-change', (ctx) => {
    const user = signedIn(ctx);
    if (!user) return;
    if (!user.pendingEmail || !accounts.takeCode(user.pendingEmail, 'email-change', ctx.json.code))
      return ctx.send(200, { success: false, message: 'Invalid or expired verification code' });
    user.email = user.pendingEmail;
    delete user.pendingEmail;
    ctx.send(200, { success: true, message: 'Email changed successfully' });
  });

  routes.push(preflightRoute(/^\/auth\//));
  return routes;
}

// Answers the preflights of the pages' cross-origin calls under `path` (a RegExp).
export function preflightRoute(path) {
  return {
    method: 'OPTIONS', path,
    handle: ({ req, res }) => {
      res.writeHead(204, { ...corsHeaders(req), 'access-control-allow-methods': ALLOWED_METHODS,
        'access-control-allow-headers': ALLOWED_HEADERS, 'access-control-max-age': '600' });
      res.end();
    },
  };
}

// Any page origin may call: the stand-in serves only tests on this machine.
function corsHeaders(req) {
  return { 'access-control-allow-origin': req.headers.origin ?? '*', vary: 'Origin' };
}

export async function answer(standin, ctx, path, handler) {
  const { behaviour } = standin.scenarios.next(path);
  const send = (status, payload, headers = {}) => ctx.send(status, payload, { ...corsHeaders(ctx.req), ...headers });
  if (['status', 'body', 'hang', 'close'].some((k) => k in behaviour))
    return replyWith(standin, { ...ctx, send }, behaviour, () => ({}));
  if (behaviour.delayMs) await sleep(behaviour.delayMs);
  let json = {};
  if (ctx.body.length > 0) {
    try {
      json = JSON.parse(ctx.body.toString('utf8'));
    } catch {
      return send(422, { detail: 'The body is not JSON' });
    }
  }
  if (json === null || typeof json !== 'object') json = {};
  return handler({ ...ctx, json, send });
}

// The control API's account calls.
export function authControlRoutes(standin) {
  const accounts = standin.accounts;
  return [
    {
      // { email, password, name, verified, expires_in } -> { user, access_token, refresh_token, expires_in }
      method: 'POST', path: '/_standin/accounts',
      handle: ({ body, send }) => {
        let spec;
        try {
          spec = JSON.parse(body.toString('utf8'));
        } catch (err) {
          return send(400, { detail: `bad account: ${err.message}` });
        }
        if (typeof spec?.email !== 'string') return send(400, { detail: 'an account needs an email' });
        const user = accounts.create(spec) ?? accounts.byEmail(spec.email);
        send(200, { user: publicUser(user), ...accounts.issue(user, spec.expires_in ?? ACCESS_SECONDS) });
      },
    },
    {
      method: 'GET', path: '/_standin/mailbox',
      handle: ({ url, send }) => {
        const to = url.searchParams.get('email');
        send(200, accounts.mailbox.filter((m) => !to || m.to === to));
      },
    },
  ];
}
