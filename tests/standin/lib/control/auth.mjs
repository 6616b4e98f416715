// The stand-in's control API for the auth routes of the service.
import { ACCESS_SECONDS, publicUser } from '../../../../service/lib/auth.mjs';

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
