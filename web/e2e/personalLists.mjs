// What the dictionary and snippets page tests share: a signed-in user (optionally in a team), items
// made through the stand-in's API as that user, and the requests the pages sent.
import { signedIn } from './session.mjs';

export const shown = (page, name) => page.locator(`[data-page="${name}"]`).waitFor({ state: 'attached', timeout: 15000 });

export async function personalSession(standin, { team = false, email = 'dana@example.com' } = {}) {
  const { bridge, account } = await signedIn(standin, { email });
  if (team) {
    await standin.teams({ teams: [{ id: 'crew', name: 'Crew', created_at: '2026-03-04T10:00:00Z', members: [{ id: 'm1', email, role: 'owner' }], invitations: [] }] });
  }
  const api = async (method, path, body, headers = {}) => {
    const res = await fetch(`${standin.url}${path}`, {
      method,
      headers: { authorization: `Bearer ${account.access_token}`, 'content-type': 'application/json', ...headers },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return res.json();
  };
  return { bridge, account, api };
}

// The page's requests of one method and path: [query, body, X-Team-ID].
export const requests = async (standin, method, path) =>
  (await standin.log())
    .filter((e) => e.kind === 'request' && e.method === method && e.path === path)
    .map((e) => [e.query, e.body === undefined || e.body === '' ? undefined : JSON.parse(e.body), e.headers?.['x-team-id']]);

// Rows as their lines' texts joined by " | ", in order.
export const rowTexts = (page, slot) =>
  page.locator(`[data-slot="${slot}"]`).evaluateAll((els) => els.map((el) => [...el.querySelectorAll('p')].map((p) => p.textContent.trim()).join(' | ')));
