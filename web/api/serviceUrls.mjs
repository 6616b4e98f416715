// The service's two built-in addresses, fixed when the web interface is built. A release build talks
// to the public service; a test build may name a service on this machine over plain http, and only
// there: the WebSocket address follows the API address's scheme, so plain ws never leaves loopback.

export const RELEASE_API_BASE_URL = 'https://api.voxlane.app';

const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);

// { api, ws } for a configured API base URL; throws with the reason for anything else than an https
// address or a loopback http one. One trailing "/" is dropped; a path is refused (the clients join
// paths that begin with "/").
export function serviceUrls(configured = RELEASE_API_BASE_URL) {
  let url;
  try {
    url = new URL(configured);
  } catch {
    throw new Error(`The service address "${configured}" is not a URL`);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:')
    throw new Error(`The service address "${configured}" is neither https nor http`);
  if (url.protocol === 'http:' && !LOOPBACK_HOSTS.has(url.hostname))
    throw new Error(`The service address "${configured}" uses plain http on a host that is not loopback`);
  if (url.pathname !== '/' || url.search || url.hash || url.username || url.password)
    throw new Error(`The service address "${configured}" must be an origin without path, query or credentials`);
  const api = url.origin;
  const ws = `${url.protocol === 'https:' ? 'wss' : 'ws'}://${url.host}`;
  return { api, ws };
}
