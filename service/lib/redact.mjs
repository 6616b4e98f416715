// Tokens never reach the log: the web clients put the access token into the address ("?token=")
// and every client sends it in the Authorization header, and logs end up in CI output.
export const REDACTED = '[redacted]';

// A query string ("a=1&token=x") with the token's value replaced.
export function redactQuery(query) {
  if (!query) return query;
  const params = new URLSearchParams(query);
  if (!params.has('token')) return query;
  params.set('token', REDACTED);
  return params.toString().replace(encodeURIComponent(REDACTED), REDACTED);
}

// A copy of the request headers without the credentials.
export function redactHeaders(headers) {
  if (!headers?.authorization) return headers;
  const [scheme] = headers.authorization.split(' ');
  return { ...headers, authorization: `${scheme} ${REDACTED}` };
}
