// The stand-in's control API for the privacy api routes of the service.

export function privacyApiControlRoutes(standin) {
  return [
    {
      // The submissions a user made, in arrival order: { submissions }.
      method: 'GET', path: '/_standin/training',
      handle: ({ url, send }) => send(200, { submissions: standin.webData.training.get(url.searchParams.get('user_id')) ?? [] }),
    },
  ];
}
