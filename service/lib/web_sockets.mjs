// The two sockets of the web interface, both with the access token in the query ("?token="):
//
// /ws/transcribe (the web client's variant): configuration text first, then binary audio, then
// {"command":"stop"}; each recording's answer comes from the scenario member "webTranscribe"
// (attempt n = the n-th stop since the scenario was set): { text, delayMs, blank, error, close,
// closeCode, closeReason, drop }. A connection may carry several recordings and configurations.
// "webTranscribeConnect" scripts the handshake per connection: { refuse: HTTP status }. A token may
// hold two connections at once (a dictation's and a retry's); a third is refused with 429. Every
// refused handshake is counted (GET /_standin/web-transcribe).
//
// /ws/sync: "connected" with the user's device count on open, then whatever the control API sends
// (announcements, ping), the client's pongs logged; "sync" scripts each connection: { refuse,
// closeCode, closeReason }. An unknown or outdated token is closed with 4003.
import { redactHeaders, redactQuery } from './redact.mjs';
import { DEFAULT_TEXT, recognitionFailure } from './transcribe.mjs';
import { currentUser } from './web_api.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function refuseHandshake(standin, { socket, conn }, status) {
  standin.log.add({ kind: 'handshake-refused', dir: 'out', conn, status });
  socket.end(`HTTP/1.1 ${status} Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n`);
}

function logHandshake(standin, { req, url, conn }) {
  standin.log.add({ kind: 'handshake', dir: 'in', conn, path: url.pathname, query: redactQuery(url.search.slice(1)), headers: redactHeaders(req.headers) });
}

function watch(standin, ws, conn, onText, onBinary) {
  ws.on('message', (data, isBinary) => {
    if (isBinary) return onBinary(data);
    const text = data.toString('utf8');
    let json = null;
    try {
      json = JSON.parse(text);
    } catch {}
    onText(text, json);
  });
  ws.on('close', (code, reason) => standin.log.add({ kind: 'closed', conn, code, reason: reason.toString() || null }));
  ws.on('error', (err) => standin.log.add({ kind: 'error', conn, message: err.message }));
}

export const sendJson = (standin, ws, conn, message) => {
  const text = JSON.stringify(message);
  standin.log.add({ kind: 'text', dir: 'out', conn, length: Buffer.byteLength(text), text });
  ws.send(text);
};

const MAX_CONNECTIONS_PER_TOKEN = 2;

// The open web transcription connections per token.
export function webTranscribeOpen(standin) {
  standin.webTranscribeOpen ??= new Map();
  return standin.webTranscribeOpen;
}

async function webTranscribe(standin, ctx) {
  const { conn } = ctx;
  logHandshake(standin, ctx);
  const { attempt, behaviour } = standin.scenarios.next('webTranscribeConnect');
  const refuse = (status) => {
    standin.webTranscribeRefusals = (standin.webTranscribeRefusals ?? 0) + 1;
    refuseHandshake(standin, ctx, status);
  };
  if (behaviour.refuse) return refuse(behaviour.refuse);
  const token = ctx.url.searchParams.get('token');
  const user = currentUser(standin, token);
  if (!user) return refuse(401);
  const open = webTranscribeOpen(standin);
  if ((open.get(token) ?? 0) >= MAX_CONNECTIONS_PER_TOKEN) return refuse(429);
  open.set(token, (open.get(token) ?? 0) + 1);
  const ws = await standin.accept(ctx.req, ctx.socket, ctx.head, (frame) => standin.log.add({ kind: 'frame', conn, attempt, ...frame }));
  ws.on('close', () => {
    const left = (open.get(token) ?? 1) - 1;
    if (left > 0) open.set(token, left);
    else open.delete(token);
  });
  let config = null;
  let audio = [];
  watch(
    standin, ws, conn,
    async (text, json) => {
      const command = json?.command;
      standin.log.add({ kind: 'text', dir: 'in', conn, attempt, length: Buffer.byteLength(text), text, step: command ?? null });
      if (command === 'config') {
        config = { ...(config ?? {}), ...json };
        return;
      }
      if (command === 'status') return sendJson(standin, ws, conn, { type: 'status', message: config ? 'ready' : 'waiting' });
      if (command !== 'stop') {
        if (command !== 'reset' && command !== 'process') standin.log.add({ kind: 'violation', conn, message: `unknown text ${text}` });
        if (command === 'reset') audio = [];
        return;
      }
      if (!config) standin.log.add({ kind: 'violation', conn, step: 'stop', message: 'stop before any configuration' });
      const recording = Buffer.concat(audio);
      audio = [];
      const { behaviour: b } = standin.scenarios.next('webTranscribe');
      if (b.delayMs) await sleep(b.delayMs);
      if (b.drop) {
        standin.log.add({ kind: 'end', dir: 'out', conn });
        ctx.socket.destroy();
        return;
      }
      if (b.error !== undefined) sendJson(standin, ws, conn, { type: 'error', message: b.error || 'Transcription failed' });
      else {
        let text;
        try {
          text = b.blank ? '' : (b.text ?? (standin.recognize ? await standin.recognize(recording, config, conn) : DEFAULT_TEXT));
        } catch (err) {
          standin.log.add({ kind: 'error', conn, message: `recognition failed: ${err.message}` });
          sendJson(standin, ws, conn, { type: 'error', message: recognitionFailure(err) });
          return;
        }
        const rate = config?.sample_rate || 16000;
        sendJson(standin, ws, conn, {
          type: 'transcription', text, raw_text: text, is_final: true, language: 'en',
          duration: Math.round((recording.length / 2 / rate) * 1000) / 1000, enhanced: Boolean(config?.enhance),
        });
      }
      if (b.close || b.closeCode) {
        const code = b.closeCode ?? 1000;
        standin.log.add({ kind: 'close', dir: 'out', conn, code, reason: b.closeReason ?? null });
        ws.close(code, b.closeReason ?? '');
      }
    },
    (data) => {
      standin.log.add({ kind: 'binary', dir: 'in', conn, attempt, length: data.length, step: 'audio' });
      if (!config) standin.log.add({ kind: 'violation', conn, step: 'audio', message: 'audio before the configuration' });
      if (data.length % 2) standin.log.add({ kind: 'violation', conn, step: 'audio', message: `an audio frame of odd length ${data.length}` });
      audio.push(data);
    },
  );
}

async function sync(standin, ctx) {
  const { conn } = ctx;
  logHandshake(standin, ctx);
  const { attempt, behaviour } = standin.scenarios.next('sync');
  if (behaviour.refuse) return refuseHandshake(standin, ctx, behaviour.refuse);
  const user = currentUser(standin, ctx.url.searchParams.get('token'));
  const ws = await standin.accept(ctx.req, ctx.socket, ctx.head, (frame) => standin.log.add({ kind: 'frame', conn, attempt, ...frame }));
  const close = (code, reason) => {
    standin.log.add({ kind: 'close', dir: 'out', conn, code, reason });
    ws.close(code, reason);
  };
  watch(
    standin, ws, conn,
    (text, json) => standin.log.add({ kind: json?.type === 'pong' ? 'pong-message' : 'text', dir: 'in', conn, attempt, length: Buffer.byteLength(text), text }),
    (data) => standin.log.add({ kind: 'violation', conn, message: `a binary frame of ${data.length} bytes on the sync socket` }),
  );
  if (!user) return close(4003, 'Invalid token');
  if (behaviour.closeCode) return close(behaviour.closeCode, behaviour.closeReason ?? '');
  const entry = { ws, conn, userId: user.id, close };
  standin.syncSockets.add(entry);
  standin.syncOpened++;
  ws.on('close', () => standin.syncSockets.delete(entry));
  const devices = [...standin.syncSockets].filter((s) => s.userId === user.id).length;
  sendJson(standin, ws, conn, { type: 'connected', device_count: devices });
}

export function webTranscribeRoutes(standin) {
  return [{ method: 'WS', path: '/ws/transcribe', when: (req, url) => url.searchParams.has('token'), handle: (ctx) => webTranscribe(standin, ctx) }];
}

export function syncRoutes(standin) {
  standin.syncSockets = new Set();
  standin.syncOpened = 0;
  return [{ method: 'WS', path: '/ws/sync', handle: (ctx) => sync(standin, ctx) }];
}
