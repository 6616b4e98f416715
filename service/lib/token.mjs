// JWT-shaped test tokens: a header, the claims and a fixed signature part, each base64url without
// padding. The program reads "sub" and "exp" and checks no signature, so these are enough for it.

import crypto from 'node:crypto';

const b64url = (value) => Buffer.from(value).toString('base64url');

// makeTestToken({ sub, exp, expiresIn, claims, secret }): exp in seconds since the epoch, or
// expiresIn seconds from now (default one hour); claims adds members after "sub" and "exp". With a
// secret the third part is the HMAC-SHA256 of the first two (the local service signs its tokens),
// else a fixed text.
export function makeTestToken({ sub = 'standin-user', exp, expiresIn = 3600, claims = {}, secret } = {}) {
  const expiry = exp ?? Math.floor(Date.now() / 1000) + expiresIn;
  const header = { alg: 'HS256', typ: 'JWT' };
  const payload = { sub, exp: expiry, ...claims };
  const signed = `${b64url(JSON.stringify(header))}.${b64url(JSON.stringify(payload))}`;
  const signature = secret ? crypto.createHmac('sha256', secret).update(signed).digest('base64url') : b64url('standin-test-signature');
  return `${signed}.${signature}`;
}

// The claims of a token made here (or any three-part token); null when it does not decode.
export function readTestToken(token) {
  const parts = String(token).split('.');
  if (parts.length !== 3) return null;
  try {
    return JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
  } catch {
    return null;
  }
}

// How the log names a bearer token it received: lower-case hex SHA-256, never the token itself.
export function tokenDigest(token) {
  return crypto.createHash('sha256').update(String(token)).digest('hex');
}
