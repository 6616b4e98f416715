// A client that speaks the native sequence (or a chosen deviation from it) with the `ws` client,
// recording what the stand-in sends as short strings:
//   "text:<frame>", "binary:<length>", "ping", "close:<code>:<reason>", "end", "reset"
import WebSocket from 'ws';

export const AUTH = (token) => `{"token":"${token}","type":"auth"}`;
export const CONFIG = '{"command":"config","sample_rate":16000,"channels":1,"enhance":true}';
export const STOP = '{"command": "stop"}';

// opts: { token, auth, config, audio (Buffer), stop, path, query, sendAudio(ws, audio),
//         closeFrame (the client sends a close frame at the end), untilAuthReply, handshakeTimeout,
//         wsOptions (for the ws client: ca, lookup, ...) }
export function runNative(base, opts = {}) {
  const url = base.replace(/^http/, 'ws') + (opts.path ?? '/ws/transcribe') + (opts.query ?? '');
  const ws = new WebSocket(url, { handshakeTimeout: opts.handshakeTimeout ?? 10000, perMessageDeflate: false, ...opts.wsOptions });
  const events = [];
  let replies = 0;
  let resolveDone;
  const done = new Promise((r) => (resolveDone = r));
  let dropped = false;
  const finish = () => {
    dropped = true;
    ws.terminate(); // the native client drops the connection without a close frame
    resolveDone(events);
  };
  const sendRest = () => {
    ws.send(opts.config ?? CONFIG);
    if (opts.sendAudio) opts.sendAudio(ws, opts.audio ?? Buffer.alloc(3200));
    else if (typeof opts.audio === 'string') ws.send(opts.audio);
    else ws.send(opts.audio ?? Buffer.alloc(3200), { binary: true });
    ws.send(opts.stop ?? STOP);
    if (opts.closeFrame) ws.close(1000, 'client done');
  };
  const got = (event) => {
    if (dropped) return;
    events.push(event);
    replies += 1;
    if (replies === 1) {
      if (opts.untilAuthReply) return finish();
      sendRest();
    }
    if (/"type":"(transcription|error)"/.test(event) && /"is_final":true|"type":"error"/.test(event)) finish();
    else if (/^text:\{"text"/.test(event) && event.includes('"is_final":true')) finish();
  };
  let reset = false;
  ws.on('open', () => {
    // `ws` swallows socket errors, so a reset is seen on the socket itself.
    ws._socket.on('error', (err) => (reset ||= err.code === 'ECONNRESET'));
    ws.send(opts.auth ?? AUTH(opts.token ?? 'test-token'));
    // Behaviours that answer nothing to the auth message still get the rest of the sequence.
    if (opts.noWaitForAuth) sendRest(), (replies = 1);
  });
  ws.on('message', (data, isBinary) => got(isBinary ? `binary:${data.length}` : `text:${data.toString('utf8')}`));
  ws.on('ping', () => got('ping'));
  ws.on('error', (err) => events.push(`error:${err.message}`));
  ws.on('close', (code, reason) => {
    if (dropped) return;
    if (reset) events.push('reset');
    else if (code === 1006) events.push('end');
    else events.push(`close:${code}:${reason.toString('utf8')}`);
    resolveDone(events);
  });
  return done;
}
