// The stand-in's control API for the onboarding routes of the service.

// POST /_standin/onboarding { email, completed, current_step }: sets that account's status and
// answers it; GET /_standin/onboarding?email=ADDR answers it with what the calls stored.
export function onboardingControlRoutes(standin) {
  const accounts = standin.accounts;
  return [
    {
      method: 'POST', path: '/_standin/onboarding',
      handle: ({ body, send }) => {
        let spec;
        try {
          spec = JSON.parse(body.toString('utf8'));
        } catch (err) {
          return send(400, { detail: `bad onboarding status: ${err.message}` });
        }
        const user = typeof spec?.email === 'string' ? accounts.byEmail(spec.email) : undefined;
        if (!user) return send(404, { detail: 'no such account' });
        if (typeof spec.completed === 'boolean') user.onboarding.completed = spec.completed;
        if (Number.isInteger(spec.current_step)) user.onboarding.current_step = spec.current_step;
        send(200, user.onboarding);
      },
    },
    {
      method: 'GET', path: '/_standin/onboarding',
      handle: ({ url, send }) => {
        const user = accounts.byEmail(url.searchParams.get('email'));
        if (!user) return send(404, { detail: 'no such account' });
        send(200, user.onboarding);
      },
    },
  ];
}
