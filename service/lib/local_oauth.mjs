// Outside-provider sign-in on the local service: it has no provider to send anyone to, so the page
// the browser opens says so, and the program's poll hears at once that the attempt ended.
const PROVIDER = '(google|microsoft|apple)';
const REDIRECT = new RegExp(`^/auth/${PROVIDER}/redirect$`);
const POLL = new RegExp(`^/auth/${PROVIDER}/poll$`);
const NAMES = { google: 'Google', microsoft: 'Microsoft', apple: 'Apple' };

export const EMAIL_ONLY = 'The local Voxlane service offers e-mail sign-in only. Go back to Voxlane and continue with your e-mail address.';

export function localOauthRoutes() {
  const cors = (req) => ({ 'access-control-allow-origin': req.headers.origin ?? '*', vary: 'Origin' });
  return [
    {
      method: 'GET', path: REDIRECT,
      handle: ({ url, send }) => {
        const [, provider] = url.pathname.match(REDIRECT);
        const html = `<!doctype html><meta charset="utf-8"><title>Sign in with ${NAMES[provider]}</title>`
          + `<h1>Sign in with ${NAMES[provider]} is not available here</h1><p>${EMAIL_ONLY}</p>`;
        send(200, html, { 'content-type': 'text/html; charset=utf-8' });
      },
    },
    {
      method: 'GET', path: POLL,
      handle: ({ req, send }) => send(200, { status: 'error', detail: EMAIL_ONLY }, cors(req)),
    },
  ];
}
