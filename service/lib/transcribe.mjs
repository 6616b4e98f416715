// The streaming transcription endpoint as the native client uses it: auth message, auth reply,
// configuration, the whole recording as one binary message, the stop text, then status messages,
// non-final results and a final result or an error. Every step's replies come from the attempt's
// behaviour (see README.md); every deviation of the client from the sequence is logged as a
// "violation" entry.
import crypto from 'node:crypto';

import { redactHeaders, redactQuery } from './redact.mjs';
import { currentUser } from './web_api.mjs';

export const STOP_TEXT = '{"command": "stop"}';
export const DEFAULT_TEXT = 'Hello from the stand-in.';
const STEPS = ['auth', 'config', 'audio', 'stop'];
const CONFIG_MEMBERS = ['command', 'sample_rate', 'channels', 'enhance', 'language', 'app_context', 'style'];
// Members of a result in the order the program declares them; "type" goes first.
const RESULT_MEMBERS = ['raw_text', 'is_final', 'language', 'duration', 'enhanced'];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function transcribeRoutes(standin) {
  return [
    {
      method: 'WS',
      path: '/ws/transcribe',
      // The web client's variant (token in the query) is a route of its own.
      when: (req, url) => !url.searchParams.has('token'),
      handle: (ctx) => new TranscribeSession(standin, ctx).start(),
    },
  ];
}

// The replies of one attempt, step by step: { open, auth, config, audio, stop } -> actions.
export function planSteps(b) {
  const steps = { open: [], auth: authActions(b), config: [], audio: [], stop: stopActions(b) };
  if (b.closeAt) {
    const at = typeof b.closeAt === 'string' ? { step: b.closeAt } : b.closeAt;
    steps[at.step] = [closeAction(at)];
  }
  return { ...steps, ...(b.on ?? {}) };
}

function closeAction({ how = 'frame', code, reason }) {
  if (how === 'end') return { end: true };
  if (how === 'reset') return { reset: true };
  return { close: { code, reason } };
}

const status = (message) => ({ json: { type: 'status', message } });

function authActions(b) {
  const delay = b.authDelayMs ? [{ delayMs: b.authDelayMs }] : [];
  const refusal = { type: 'auth_error', ...(b.authError !== undefined ? { error: b.authError } : {}) };
  const reply = {
    ok: [{ json: { type: 'auth_ok', ...(b.authExtra ?? {}) } }],
    refuse: [{ json: refusal }],
    'status-first': [status('authenticating'), { json: { type: 'auth_ok' } }],
    ping: [{ ping: '' }],
    binary: [{ binary: 'AAECAw==' }],
    close: [closeAction({ code: b.closeCode, reason: b.closeReason })],
    'non-json': [{ text: 'this is not JSON' }],
    silence: [],
  }[b.auth ?? 'ok'];
  if (!reply) throw new Error(`unknown auth behaviour ${JSON.stringify(b.auth)}`);
  return [...delay, ...reply];
}

function stopActions(b) {
  const actions = b.delayMs ? [{ delayMs: b.delayMs }] : [];
  const p = b.progress;
  if (p) {
    const interval = p.intervalMs ?? 50;
    const partial = { json: { type: 'transcription', text: p.partialText ?? 'partial', is_final: false } };
    const one = (what) => [what, { delayMs: interval }];
    if (p.status === 'endless' || p.partials === 'endless') {
      const cycle = [...(p.status ? one(status('processing')) : []), ...(p.partials ? one(partial) : [])];
      actions.push({ repeat: { times: null, actions: cycle } });
    } else {
      for (let i = 0; i < (p.status ?? 0); i++) actions.push(...one(status('processing')));
      for (let i = 0; i < (p.partials ?? 0); i++) actions.push(...one(partial));
    }
  }
  const error = { type: 'error', message: b.errorMessage ?? 'Transcription failed' };
  if (b.errorCode !== undefined) error.code = b.errorCode;
  const result = {
    final: [{ final: { text: b.text, extra: b.extra } }],
    bare: [{ final: { text: b.text, extra: b.extra, bare: true } }],
    empty: [{ final: { text: '', extra: b.extra } }],
    error: [{ json: error }],
    'non-json': [{ text: 'this is not JSON' }],
    close: [closeAction({ code: b.closeCode, reason: b.closeReason })],
    silence: [],
  }[b.result ?? 'final'];
  if (!result) throw new Error(`unknown result behaviour ${JSON.stringify(b.result)}`);
  return [...actions, ...result];
}

// A final result in the program's member order; `bare` leaves out "type".
export function finalResult(text, extra = {}, bare = false) {
  const out = bare ? {} : { type: 'transcription' };
  out.text = text;
  for (const m of RESULT_MEMBERS) {
    if (m === 'is_final') out.is_final = true;
    else if (m in extra) out[m] = extra[m];
  }
  return out;
}

// What is wrong with one client message at one step, or null.
export function checkMessage(step, data, isBinary) {
  if (step === 'audio') {
    if (!isBinary) return 'the recording is not a binary message';
    if (data.length === 0) return 'the recording is empty';
    if (data.length % 2 !== 0) return `the recording has an odd length (${data.length} bytes) for 16-bit PCM`;
    return null;
  }
  if (isBinary) return `${step} message sent as binary`;
  const text = data.toString('utf8');
  if (step === 'stop') return text === STOP_TEXT ? null : `stop text is ${JSON.stringify(text)}, not ${STOP_TEXT}`;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return `${step} message is not JSON`;
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return `${step} message is not an object`;
  if (JSON.stringify(value) !== text) return `${step} message is not compact JSON with each member once`;
  const keys = Object.keys(value);
  if (step === 'auth') {
    if (keys.join(',') !== 'token,type') return `auth members are ${keys.join(',')}, not token,type`;
    if (value.type !== 'auth') return 'auth "type" is not "auth"';
    if (typeof value.token !== 'string' || value.token === '') return 'auth "token" is not a non-empty text';
    return null;
  }
  // config
  const order = keys.map((k) => CONFIG_MEMBERS.indexOf(k));
  if (order.includes(-1)) return `config has unknown members: ${keys.filter((k) => !CONFIG_MEMBERS.includes(k))}`;
  if (order.some((v, i) => i > 0 && v < order[i - 1])) return `config members out of order: ${keys.join(',')}`;
  for (const k of ['command', 'sample_rate', 'channels', 'enhance'])
    if (!(k in value)) return `config lacks "${k}"`;
  if (value.command !== 'config') return 'config "command" is not "config"';
  if (value.sample_rate !== 16000) return `config "sample_rate" is ${value.sample_rate}, not 16000`;
  if (value.channels !== 1) return `config "channels" is ${value.channels}, not 1`;
  if (value.enhance !== true) return 'config "enhance" is not true';
  for (const k of ['language', 'app_context', 'style'])
    if (k in value && typeof value[k] !== 'string') return `config "${k}" is present but not a text`;
  return null;
}

const REFUSED_AUTH = [{ json: { type: 'auth_error', error: 'Invalid or expired token' } }, { close: { code: 1008, reason: 'Invalid token' } }];

// What the client is told when recognition fails: a full disk by name, anything else in general.
export function recognitionFailure(err) {
  return err?.code === 'ENOSPC' || err?.code === 'EDQUOT' ? "The local service's disk is full" : 'Recognition failed';
}

class TranscribeSession {
  constructor(standin, { req, socket, head, url, conn }) {
    Object.assign(this, { standin, req, socket, head, url, conn });
    this.log = standin.log;
    this.index = 0; // client data messages so far
    this.authOk = false;
    this.gone = false;
    this.chain = Promise.resolve();
  }

  add(entry) {
    return this.log.add({ conn: this.conn, attempt: this.attempt, ...entry });
  }

  violation(message, step) {
    this.add({ kind: 'violation', ...(step ? { step } : {}), message });
  }

  async start() {
    const { attempt, behaviour } = this.standin.scenarios.next('transcribe');
    this.attempt = attempt;
    this.behaviour = behaviour;
    this.add({ kind: 'handshake', dir: 'in', path: this.url.pathname, query: redactQuery(this.url.search.slice(1)), headers: redactHeaders(this.req.headers) });
    if (this.url.search) this.violation('the handshake address has a query');
    if (this.req.headers.authorization) this.violation('the handshake carries an Authorization header');
    try {
      this.steps = planSteps(behaviour);
    } catch (err) {
      this.add({ kind: 'error', message: err.message });
      this.socket.destroy();
      return;
    }
    this.socket.standinRoute = 'transcribe';
    if (behaviour.handshake === 'hang') {
      // TCP accepted, handshake never answered: the client's connect limit has to end it.
      this.add({ kind: 'handshake-hang' });
      // The HTTP server keeps sockets half-open: the client's end has to close ours.
      this.socket.on('end', () => this.socket.destroy());
      this.socket.on('close', () => this.add({ kind: 'closed', code: null, reason: null }));
      return;
    }
    if (typeof behaviour.handshake === 'number') {
      this.add({ kind: 'handshake-refused', status: behaviour.handshake });
      this.socket.end(`HTTP/1.1 ${behaviour.handshake} Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n`);
      return;
    }
    this.ws = await this.standin.accept(this.req, this.socket, this.head, (frame) => {
      this.add({ kind: 'frame', dir: 'in', ...frame });
      if (!frame.fin && frame.opcode !== 0) this.violation(`fragmented ${frame.name} message`);
      if (frame.opcode === 8) this.violation('close frame from the client');
      if (!frame.masked) this.violation(`unmasked ${frame.name} frame`);
    });
    this.ws.on('message', (data, isBinary) => this.#message(data, isBinary));
    this.ws.on('ping', (d) => this.add({ kind: 'ping', dir: 'in', length: d.length }));
    this.ws.on('pong', (d) => this.add({ kind: 'pong', dir: 'in', length: d.length }));
    this.ws.on('error', (err) => this.add({ kind: 'error', message: err.message }));
    this.ws.on('close', (code, reason) => {
      this.gone = true;
      this.add({ kind: 'closed', code, reason: reason.toString('utf8') });
    });
    this.#queue('open');
  }

  #message(data, isBinary) {
    const entry = { kind: isBinary ? 'binary' : 'text', dir: 'in', length: data.length };
    if (isBinary) entry.sha256 = crypto.createHash('sha256').update(data).digest('hex');
    else entry.text = data.toString('utf8');
    const step = STEPS[this.index] ?? null;
    this.index += 1;
    this.add({ ...entry, step });
    if (!step) return this.violation(`${entry.kind} message after the stop text`);
    if (this.refused) this.violation(`${step} message after the auth was refused`, step);
    else if (step !== 'auth' && !this.authOk) this.violation(`${step} message before auth_ok`, step);
    const problem = checkMessage(step, data, isBinary);
    if (problem) this.violation(problem, step);
    if (step === 'config' && !problem) this.config = JSON.parse(data.toString('utf8'));
    if (step === 'audio' && isBinary) this.audio = data;
    if (step === 'auth' && !isBinary) this.authText = data.toString('utf8');
    this.#queue(step);
  }

  #queue(step) {
    const actions = step === 'auth' && this.standin.strict && !this.#tokenGood() ? REFUSED_AUTH : this.steps[step] ?? [];
    this.chain = this.chain.then(() => this.run(actions)).catch((err) =>
      this.add({ kind: 'error', message: String(err?.stack ?? err) }),
    );
  }

  // In the service the auth message must carry a current access token of a verified account.
  #tokenGood() {
    if (!this.authText) return false;
    try {
      const token = JSON.parse(this.authText).token;
      return typeof token === 'string' && currentUser(this.standin, token) !== null;
    } catch {
      return false;
    }
  }

  sendText(text) {
    if (this.gone) return;
    try {
      const v = JSON.parse(text);
      if (v?.type === 'auth_ok') this.authOk = true;
      else if (this.index === 1 && !this.authOk) this.refused = true;
    } catch {
      if (this.index === 1 && !this.authOk) this.refused = true;
    }
    this.ws.send(text);
    this.add({ kind: 'text', dir: 'out', length: Buffer.byteLength(text), text });
  }

  async run(actions) {
    for (const a of actions) {
      if (this.gone) return;
      if ('delayMs' in a) await sleep(a.delayMs);
      else if ('text' in a) this.sendText(a.text);
      else if ('json' in a) this.sendText(JSON.stringify(a.json));
      else if ('final' in a) this.sendText(JSON.stringify(await this.final(a.final)));
      else if ('binary' in a) {
        const data = Buffer.from(a.binary, 'base64');
        this.ws.send(data, { binary: true });
        this.add({ kind: 'binary', dir: 'out', length: data.length });
      } else if ('ping' in a) {
        this.ws.ping(a.ping);
        this.add({ kind: 'ping', dir: 'out', length: Buffer.byteLength(a.ping) });
      } else if ('pong' in a) {
        this.ws.pong(a.pong);
        this.add({ kind: 'pong', dir: 'out', length: Buffer.byteLength(a.pong) });
      } else if ('close' in a) {
        const { code, reason } = a.close ?? {};
        this.add({ kind: 'close', dir: 'out', code: code ?? null, reason: reason ?? null });
        // Without a code the close frame has no body at all.
        if (code === undefined) this.ws.close();
        else this.ws.close(code, reason ?? '');
        return;
      } else if ('end' in a) {
        this.add({ kind: 'end', dir: 'out' });
        this.socket.end();
        return;
      } else if ('reset' in a) {
        this.add({ kind: 'reset', dir: 'out' });
        this.socket.resetAndDestroy();
        return;
      } else if ('repeat' in a) {
        const { times = null, actions: inner = [] } = a.repeat;
        for (let i = 0; (times === null || i < times) && !this.gone; i++) {
          await this.run(inner);
          if (inner.length === 0) break;
        }
      } else if ('silence' in a) return;
      else throw new Error(`unknown action ${JSON.stringify(a)}`);
    }
  }

  // The final result's text: the behaviour's, else the recognised speech, else the default.
  // A recognition that fails (a full disk, a missing program) answers an error at once.
  async final({ text, extra = {}, bare = false }) {
    let words = text;
    if (words === undefined && this.standin.recognize) {
      try {
        words = await this.standin.recognize(this.audio, this.config, this.conn);
      } catch (err) {
        this.add({ kind: 'error', message: `recognition failed: ${err.message}` });
        return { type: 'error', message: recognitionFailure(err) };
      }
    }
    return finalResult(words ?? DEFAULT_TEXT, extra ?? {}, bare);
  }
}
