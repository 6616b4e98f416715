// Socket addresses carry the access token in their query (the service reads it from there), so every
// address that reaches a log line or a logging callback goes through here first.

const REDACTED = 'redacted';

// The address with every query value replaced by "redacted" and any fragment dropped; the names of
// the query parameters stay, so a log still shows that a token was sent. Text that does not parse as
// an address loses everything from its first "?" or "#".
export function redactSocketUrl(url: string): string {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    const cut = url.search(/[?#]/);
    return cut < 0 ? url : `${url.slice(0, cut)}?${REDACTED}`;
  }
  const names = [...new Set([...parsed.searchParams.keys()])];
  const query = names.map((name) => `${encodeURIComponent(name)}=${REDACTED}`).join('&');
  return `${parsed.origin}${parsed.pathname}${query ? `?${query}` : parsed.search ? `?${REDACTED}` : ''}`;
}
