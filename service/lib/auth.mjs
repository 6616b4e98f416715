// The "/auth" family: accounts in memory (passwords as scrypt hashes), three-part access tokens whose "sub" is the user id,
// opaque refresh tokens that rotate (each is good for one refresh; a reused one is refused), and the
// mailed codes in a mailbox the control API reads. Pages call these from their own origin, so every
// answer carries CORS headers and preflights are answered.
//
// Per path, the scenario may replace the answer: { "/auth/me": { "attempts": [{ "status": 401 }] } }.
// A behaviour with `status`, `body`, `hang` or `close` answers that instead of the account logic;
// one with only `delayMs` waits, then answers as usual.
import crypto from 'node:crypto';

import { webCors } from './cors.mjs';
import { replyWith } from './http_reply.mjs';
import { makeTestToken, readTestToken } from './token.mjs';

export const ACCESS_SECONDS = 3600;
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

// Codes are good for 15 minutes and for at most 5 wrong tries; sign-in, verification and reset
// failures are counted per address and per client within a window, and past the limit refused.
const CODE_MS = 15 * 60_000;
const CODE_TRIES = 5;
const ATTEMPT_WINDOW_MS = 15 * 60_000;
const ADDRESS_ATTEMPTS = 10;
const CLIENT_ATTEMPTS = 50;
const digest = (text) => crypto.createHash('sha256').update(String(text)).digest('hex');

// The registration rules of the pages: at least 8 characters with an upper-case letter, a
// lower-case letter and a digit.
export function passwordFault(password) {
  if (typeof password !== 'string' || password.length < 8 || !/[A-Z]/.test(password) || !/[a-z]/.test(password) || !/[0-9]/.test(password))
    return 'Password must be at least 8 characters with an upper-case letter, a lower-case letter and a digit';
  return null;
}

// An address the service may use and print: one line of at most 254 characters, no control
// characters or blanks, one "@" with text on both sides.
export function addressFault(email) {
  if (typeof email !== 'string' || email.length > 254 || !/^[^\s@\p{Cc}\p{Cf}]+@[^\s@\p{Cc}\p{Cf}]+$/u.test(email)) return 'Enter a valid e-mail address';
  return null;
}

const MAIL_SUBJECTS = { verify: 'Verification code', reset: 'Password reset code', 'email-change': 'E-mail change code' };

export class Accounts {
  // options: { secret (signs the tokens), onMail(line) (each mailed code as one line of text) }
  // strict: the service's own rules (codes and refresh tokens kept only as hashes, expiring codes,
  // attempt limits, registration rules); the stand-in keeps the codes readable for its control API.
  constructor({ secret, onMail, strict = false } = {}) {
    this.secret = secret;
    this.onMail = onMail;
    this.strict = strict;
    this.attempts = new Map(); // "address:..." or "client:..." -> failure times (ms), newest last
    this.clear();
  }

  // The refusal of a counted attempt when its address or client is over the limit, or null.
  limited(keys) {
    if (!this.strict) return null;
    const now = Date.now();
    for (const [key, most] of keys) {
      const times = (this.attempts.get(key) ?? []).filter((t) => t > now - ATTEMPT_WINDOW_MS);
      this.attempts.set(key, times);
      if (times.length >= most) {
        const minutes = Math.max(1, Math.ceil((times[0] + ATTEMPT_WINDOW_MS - now) / 60_000));
        return [429, { detail: `Too many attempts, try again in ${minutes} minute${minutes === 1 ? '' : 's'}` }];
      }
    }
    return null;
  }

  failed(keys) {
    for (const [key] of keys) this.attempts.set(key, [...(this.attempts.get(key) ?? []), Date.now()]);
  }

  // Refresh tokens are kept as their SHA-256 in the service, verbatim in the stand-in.
  refreshKey(token) {
    return this.strict ? digest(token) : token;
  }

  // Ends every session of the user: refresh tokens and access tokens alike.
  revokeAll(userId) {
    for (const [key, session] of this.refresh) if (sessionUser(session) === userId) this.refresh.delete(key);
    for (const [token, id] of this.access) if (id === userId) this.access.delete(token);
    this.current.delete(userId);
  }

  // What a restart needs to keep every account signed in, with its codes still good.
  toState() {
    const { users, access, refresh, usedRefresh, usedFamilies, mailbox, current } = this;
    return { users, access, refresh, usedRefresh, usedFamilies, mailbox, current };
  }

  restore(state) {
    for (const key of ['users', 'access', 'refresh', 'usedRefresh', 'usedFamilies', 'mailbox', 'current']) if (state[key] !== undefined) this[key] = state[key];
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
    this.usedFamilies = new Map(); // a rotated refresh token's key -> its session family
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
  issue(user, expiresIn = ACCESS_SECONDS, family = null) {
    const access = makeTestToken({ sub: user.id, expiresIn, claims: { jti: crypto.randomUUID() }, secret: this.secret });
    const refresh = `refresh-${crypto.randomBytes(18).toString('base64url')}`;
    this.access.set(access, user.id);
    this.current.set(user.id, access);
    // The service keeps each refresh token's session family, so that a reused one ends them all.
    this.refresh.set(this.refreshKey(refresh), this.strict ? { user: user.id, family: family ?? crypto.randomUUID() } : user.id);
    return { access_token: access, refresh_token: refresh, expires_in: expiresIn };
  }

  mail(to, kind, user) {
    const code = String(crypto.randomInt(0, 1_000_000)).padStart(6, '0');
    if (this.strict) {
      // A new code replaces the older ones of that kind.
      this.mailbox = this.mailbox.filter((m) => !(m.to === to && m.kind === kind));
      this.mailbox.push({ to, kind, codeHash: digest(`${to}\n${kind}\n${code}`), tries: 0, userId: user.id, ms: Date.now() });
    } else {
      this.mailbox.push({ to, kind, code, userId: user.id, ms: Date.now() });
    }
    this.onMail?.(`${MAIL_SUBJECTS[kind] ?? kind} for ${to}: ${code}`);
    return code;
  }

  // The newest unused code of that kind for that address.
  takeCode(to, kind, code) {
    const index = this.mailbox.findLastIndex((m) => m.to === to && m.kind === kind);
    if (index < 0) return null;
    if (this.strict) {
      const message = this.mailbox[index];
      if (message.ms + CODE_MS <= Date.now()) {
        this.mailbox.splice(index, 1);
        return null;
      }
      if (typeof code !== 'string' || message.codeHash !== digest(`${to}\n${kind}\n${code}`)) {
        if (++message.tries >= CODE_TRIES) this.mailbox.splice(index, 1);
        return null;
      }
    } else if (this.mailbox[index].code !== code) return null;
    const [message] = this.mailbox.splice(index, 1);
    return message;
  }
}

const sessionUser = (session) => (typeof session === 'string' ? session : session?.user);

// The public form of a user, as GET /auth/me answers it.
export const publicUser = ({ passwordHash: _passwordHash, verified, onboarding: _onboarding, ...user }) => ({ ...user, email_verified: verified });

// The signed-in user of the bearer token, or null with a 401 sent.
// In the service an account not verified yet may only read itself and sign out (`unverified`).
export function signedInUser(accounts, { req, send }, { unverified = false } = {}) {
  const [, token] = (req.headers.authorization ?? '').match(/^Bearer (.+)$/) ?? [];
  const id = token && accounts.access.get(token);
  const claims = token && readTestToken(token);
  const user = id && accounts.users.get(id);
  if (!user || !claims || claims.exp * 1000 <= Date.now()) {
    send(401, { detail: 'Invalid or expired token' });
    return null;
  }
  if (accounts.strict && !user.verified && !unverified) {
    send(403, { detail: 'Verify your e-mail address first' });
    return null;
  }
  return user;
}

export function authRoutes(standin) {
  const accounts = standin.accounts;
  const routes = [];
  const route = (method, path, handler) =>
    routes.push({ method, path, handle: (ctx) => answer(standin, ctx, path, handler) });

  const signedIn = (ctx, options) => signedInUser(accounts, ctx, options);
  // The counted keys of an attempt on an address: the address and the client.
  const attemptKeys = (email, req) => [[`address:${String(email).toLowerCase()}`, ADDRESS_ATTEMPTS], [`client:${req.socket.remoteAddress}`, CLIENT_ATTEMPTS]];

  route('POST', '/auth/check-email', ({ json, send }) => send(200, { exists: Boolean(accounts.byEmail(json.email)) }));

  route('POST', '/auth/register', ({ json, send }) => {
    if (!json.email || !json.password) return send(422, { detail: 'Email and password are required' });
    if (accounts.strict) {
      const fault = addressFault(json.email) ?? passwordFault(json.password);
      if (fault) return send(422, { detail: fault });
    }
    const user = accounts.create({ ...json, verified: false, onboarded: false });
    if (!user) return send(400, { detail: 'Email already registered' });
    accounts.mail(user.email, 'verify', user);
    send(200, { ...accounts.issue(user), email_sent: true });
  });

  route('POST', '/auth/login', ({ json, send, req }) => {
    const keys = attemptKeys(json.email, req);
    const limit = accounts.limited(keys);
    if (limit) return send(...limit);
    const user = accounts.byEmail(json.email);
    if (!user || !accounts.passwordMatches(user, json.password)) {
      accounts.failed(keys);
      return send(401, { detail: 'Invalid email or password' });
    }
    send(200, accounts.issue(user));
  });

  route('POST', '/auth/logout', (ctx) => {
    const user = signedIn(ctx, { unverified: true });
    if (!user) return;
    const [, token] = ctx.req.headers.authorization.match(/^Bearer (.+)$/);
    accounts.access.delete(token);
    if (accounts.current.get(user.id) === token) accounts.current.delete(user.id);
    // The session's refresh token ends with it, when the page names it.
    if (typeof ctx.json.refresh_token === 'string') accounts.refresh.delete(accounts.refreshKey(ctx.json.refresh_token));
    ctx.send(200, { success: true });
  });

  route('POST', '/auth/refresh', ({ json, send }) => {
    const key = accounts.refreshKey(json.refresh_token);
    const session = accounts.refresh.get(key);
    const user = accounts.users.get(sessionUser(session));
    if (!user) {
      const reused = accounts.usedRefresh.has(key);
      standin.log.add({ kind: 'refresh-refused', reused });
      // A rotated token coming back means it was copied: that session's family ends.
      if (accounts.strict && reused) {
        const family = accounts.usedFamilies.get(key);
        for (const [k, s] of accounts.refresh) if (s?.family && s.family === family) accounts.refresh.delete(k);
      }
      return send(401, { detail: 'Invalid or expired refresh token' });
    }
    accounts.refresh.delete(key);
    accounts.usedRefresh.add(key);
    if (accounts.strict) accounts.usedFamilies.set(key, session.family);
    send(200, accounts.issue(user, ACCESS_SECONDS, session?.family ?? null));
  });

  route('GET', '/auth/me', (ctx) => {
    const user = signedIn(ctx, { unverified: true });
    if (user) ctx.send(200, publicUser(user));
  });

  route('POST', '/auth/verify-email', ({ json, send, req }) => {
    const keys = attemptKeys(json.email, req);
    const limit = accounts.limited(keys);
    if (limit) return send(...limit);
    const user = accounts.byEmail(json.email);
    if (!user || !accounts.takeCode(json.email, 'verify', json.code)) {
      accounts.failed(keys);
      return send(200, { success: false, message: 'Invalid or expired verification code' });
    }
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

  route('POST', '/auth/reset-password', ({ json, send, req }) => {
    const keys = attemptKeys(json.email, req);
    const limit = accounts.limited(keys);
    if (limit) return send(...limit);
    const fault = accounts.strict ? passwordFault(json.new_password) : null;
    if (fault) return send(422, { detail: fault });
    const user = accounts.byEmail(json.email);
    if (!user || !accounts.takeCode(json.email, 'reset', json.code)) {
      accounts.failed(keys);
      return send(200, { success: false, message: 'Invalid or expired reset code' });
    }
    accounts.setPassword(user, json.new_password);
    // Whoever held a session of the account before the reset holds none now.
    if (accounts.strict) accounts.revokeAll(user.id);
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
    const fault = accounts.strict ? passwordFault(next) : null;
    if (fault) return ctx.send(422, { detail: fault });
    accounts.setPassword(user, next);
    ctx.send(200, { success: true, message: 'Password changed successfully' });
  });

  route('POST', '/auth/request-email-change', (ctx) => {
    const user = signedIn(ctx);
    if (!user) return;
    const { new_email: next, password } = ctx.json;
    if (!accounts.passwordMatches(user, password)) return ctx.send(200, { success: false, message: 'Password is incorrect' });
    if (next === user.email) return ctx.send(200, { success: false, message: 'New email must be different from current email' });
    const fault = accounts.strict ? addressFault(next) : null;
    if (fault) return ctx.send(422, { detail: fault });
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

// The service answers only its pages' origin; the stand-in lets any page call, as it serves only
// tests on this machine.
function corsHeaders(req) {
  if (req.pageOrigins) return webCors(req);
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
