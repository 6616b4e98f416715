// The stand-in's control API for the web sockets routes of the service.
import { sendJson, webTranscribeOpen } from '../../../../service/lib/web_sockets.mjs';

// Control of the open sync sockets; `user_id` picks one user's sockets, without it every socket.
export function syncControlRoutes(standin) {
  const json = (body) => (body.length ? JSON.parse(body.toString('utf8')) : {});
  const targets = (spec) => [...standin.syncSockets].filter((s) => !spec.user_id || s.userId === spec.user_id);
  const control = (path, act) => ({
    method: 'POST', path,
    handle: ({ body, send }) => {
      let spec;
      try {
        spec = json(body);
      } catch (err) {
        return send(400, { detail: `bad request: ${err.message}` });
      }
      const sockets = targets(spec);
      for (const s of sockets) act(s, spec);
      send(200, { sent: sockets.length });
    },
  });
  return [
    // { message: {...} }: an announcement such as {"type":"transcription_created","id":"..."}.
    control('/_standin/sync/send', (s, spec) => sendJson(standin, s.ws, s.conn, spec.message)),
    control('/_standin/sync/ping', (s) => sendJson(standin, s.ws, s.conn, { type: 'ping' })),
    control('/_standin/sync/close', (s, spec) => s.close(spec.code ?? 1000, spec.reason ?? '')),
    { method: 'GET', path: '/_standin/sync', handle: ({ send }) => send(200, { open: standin.syncSockets.size, opened: standin.syncOpened }) },
    // The web transcription socket: handshakes refused since the last reset, connections open now.
    {
      method: 'GET', path: '/_standin/web-transcribe',
      handle: ({ send }) =>
        send(200, { refusals: standin.webTranscribeRefusals ?? 0, open: [...webTranscribeOpen(standin).values()].reduce((a, b) => a + b, 0) }),
    },
  ];
}
