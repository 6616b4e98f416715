// The "/api/onboarding" family: each account's onboarding status ({ completed, current_step }), set
// by the control API or moved on by the calls, and every call's body in the log (the request entry
// carries it). `completed` turns true after step 7 or a skip. Scenario members named after a path
// ("/api/onboarding/status") replace its answers per attempt, as for the "/auth" family.
import { answer, preflightRoute, signedInUser } from './auth.mjs';

const BASE = '/api/onboarding';

export function onboardingRoutes(standin) {
  const accounts = standin.accounts;
  const routes = [];
  const route = (method, name, handler) => {
    const path = `${BASE}/${name}`;
    routes.push({
      method, path,
      handle: (ctx) => answer(standin, ctx, path, (inner) => {
        const user = signedInUser(accounts, inner);
        if (user) handler(user.onboarding, inner);
      }),
    });
  };

  route('GET', 'status', ({ completed, current_step }, { send }) => send(200, { completed, current_step }));
  const record = (field) => (status, { json, send }) => {
    status[field] = json;
    send(200, { success: true });
  };
  route('POST', 'survey', record('survey'));
  route('POST', 'privacy-consent', record('privacy_consent'));
  route('POST', 'languages', record('languages'));
  route('POST', 'complete', (status, { json, send }) => {
    if (Number.isInteger(json.step)) {
      status.current_step = Math.max(status.current_step, json.step);
      if (json.step >= 7) status.completed = true;
    }
    send(200, { success: true, current_step: status.current_step, completed: status.completed });
  });
  route('POST', 'skip', (status, { send }) => {
    status.completed = true;
    send(200, { success: true, completed: true });
  });

  routes.push(preflightRoute(new RegExp(`^${BASE}/`)));
  return routes;
}
