// The stand-in's control API for the web api routes of the service.
import { setClockOffset } from '../../../../service/lib/web_api.mjs';

export function webApiControlRoutes(standin) {
  return [
    {
      // Refuses the current access tokens (of one user, or of all) until the client refreshes.
      method: 'POST', path: '/_standin/expire-access',
      handle: ({ body, send }) => {
        let spec = {};
        try {
          spec = body.length ? JSON.parse(body.toString('utf8')) : {};
        } catch (err) {
          return send(400, { detail: `bad request: ${err.message}` });
        }
        for (const [userId, token] of standin.accounts.current)
          if (!spec.user_id || spec.user_id === userId) standin.webData.revoked.add(token);
        send(200, { ok: true });
      },
    },
    {
      // { offset_ms }: the service's clock runs that far ahead of the machine's (behind when negative).
      method: 'POST', path: '/_standin/clock',
      handle: ({ body, send }) => {
        let offset;
        try {
          offset = Number(JSON.parse(body.length ? body.toString('utf8') : '{}').offset_ms ?? 0);
        } catch (err) {
          return send(400, { detail: `bad request: ${err.message}` });
        }
        if (!Number.isFinite(offset)) return send(400, { detail: 'offset_ms must be a number' });
        setClockOffset(offset);
        send(200, { ok: true });
      },
    },
    {
      // What the stores hold for a user: { transcriptions, notes, dictionary, snippets, community }.
      method: 'GET', path: '/_standin/data',
      handle: ({ url, send }) => {
        const id = url.searchParams.get('user_id');
        const stores = standin.webData.of(id);
        send(200, {
          transcriptions: [...stores.transcriptions.values()], notes: [...stores.notes.values()],
          dictionary: [...stores.dictionary.values()], snippets: [...stores.snippets.values()],
          community: standin.webData.community.get(id) ?? null,
          audio: [...standin.webData.audio.values()].filter((f) => f.user_id === id).map(({ data: _d, ...f }) => f),
        });
      },
    },
  ];
}
