// The local service: one HTTP server on 127.0.0.1 with one route table for plain requests and
// WebSocket upgrades. Its state is kept in a data folder (see local_state.mjs) and survives restarts;
// each mailed code is printed as one line, and every recording is recognised.
//
// The tests' stand-in (tests/standin/) is this server with scripted answers, a frame log and a
// control API on top: routes ask `scenarios.next(key)` for a scripted behaviour and write to `log`,
// both of which do nothing here.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import path from 'node:path';
import { WebSocketServer } from 'ws';

import { FrameHeaderParser } from './frame_tap.mjs';
import { recognize, startRecognition } from './recognize.mjs';
import { faviconRoutes } from './favicon.mjs';
import { transcribeRoutes } from './transcribe.mjs';
import { uploadRoutes } from './upload.mjs';
import { Accounts, authRoutes } from './auth.mjs';
import { WebData, bearerOf, currentUser, webApiRoutes } from './web_api.mjs';
import { syncRoutes, webTranscribeRoutes } from './web_sockets.mjs';
import { onboardingRoutes } from './onboarding.mjs';
import { announceLatestVersion, updateRoutes } from './updates.mjs';
import { notificationRoutes } from './notifications.mjs';
import { privacyApiRoutes } from './privacy_api.mjs';
import { teamRoutes } from './teams.mjs';
import { LocalState } from './local_state.mjs';
import { Store } from './store.mjs';
import { bindStore, importState } from './stored_state.mjs';
import { localOauthRoutes } from './local_oauth.mjs';
import { PAGE_ORIGINS, webCors } from './cors.mjs';
import { FORM_PATHS, bodyLimit, checkBody, parseTarget, readAll, readLimited } from './requests.mjs';

// Route modules: each exports a function (service) => [route, ...]. A route is
//   { method: 'GET' | 'POST' | ... | 'WS', path: '/x' or a RegExp, when?(req, url), handle(ctx) }
// HTTP routes get ctx = { req, res, url, conn, body() }; 'WS' routes get ctx = { req, socket,
// head, url, conn } and decide themselves whether and how to complete the handshake. The provider
// sign-in route is given by the caller (the stand-in scripts the provider; here it is refused).
export const routeModules = (oauthRoutes) => [transcribeRoutes, webTranscribeRoutes, syncRoutes, uploadRoutes, onboardingRoutes, notificationRoutes, teamRoutes, webApiRoutes, privacyApiRoutes, faviconRoutes, authRoutes, oauthRoutes, updateRoutes];

const READ_METHODS = new Set(['GET', 'HEAD', 'OPTIONS']);

// No scripted answers: every route gives its real one.
const unscripted = { current: {}, next: () => ({ attempt: 1, behaviour: {}, spec: {} }) };

// A log that keeps nothing: the service runs for days, and its errors go to standard error.
const quietLog = {
  add: (entry) => {
    if (entry.kind === 'error') process.stderr.write(`local service: ${entry.message}\n`);
    return entry;
  },
  clear: () => {},
  lines: () => '',
};

export class Service {
  // options: { port, tls: { cert, key }, plainToo (bool: plain http beside tls on the same port),
  // data: { dir, print(line) } (the service's own state kept in dir, mailed codes printed) }.
  // A subclass without `data` sets up log, scenarios, accounts, webData and routes itself.
  constructor(options = {}) {
    this.options = options;
    this.sockets = new Set();
    this.nextConn = 1;
    this.wss = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024 * 1024, perMessageDeflate: false });
    // The service itself answers only its own address and checks every request's bounds; the
    // stand-in takes what tests send, to see what the program does.
    this.strict = Boolean(options.data);
    if (options.data) this.#startData(options.data);
  }

  #startData({ dir, print = (line) => process.stdout.write(`${line}\n`) }) {
    this.dir = path.resolve(dir);
    fs.mkdirSync(this.dir, { recursive: true, mode: 0o700 });
    fs.chmodSync(this.dir, 0o700);
    this.log = quietLog;
    this.scenarios = unscripted;
    this.store = new Store(this.dir);
    this.store.startCheckpoints();
    this.accounts = new Accounts({ onMail: print, strict: true });
    this.webData = new WebData();
    bindStore(this.store, this.accounts, this.webData);
    const secret = this.store.doc('secret', null);
    this.store.begin();
    const imported = secret.get() === null ? this.#importStateFile() : null;
    if (secret.get() === null) secret.set(imported?.secret ?? crypto.randomBytes(32).toString('base64url'));
    // The first change of a new folder, or the import of the old state file, in one transaction.
    this.store.commit();
    this.store.flushSync();
    if (imported) {
      const aside = path.join(this.dir, `state.json.imported-${new Date().toISOString().replace(/[:.]/g, '-')}`);
      fs.renameSync(imported.file, aside);
      process.stderr.write(`local service: imported ${imported.file} into ${this.store.file}; the old file is kept as ${aside}\n`);
    }
    this.secret = secret.get();
    this.accounts.secret = this.secret;
    this.routes = routeModules(localOauthRoutes).flatMap((make) => make(this));
    startRecognition();
    this.recognize = (audio, config, conn) => this.recognizeRecording(audio, config, conn);
  }

  // The state file of the version before the database, put into the maps (written by the commit
  // that follows): { file, secret } or null when there is none.
  #importStateFile() {
    const file = path.join(this.dir, 'state.json');
    if (!fs.existsSync(file)) return null;
    const saved = new LocalState(this.dir).load();
    if (!saved) return null;
    importState(saved, this.accounts, this.webData);
    return { file, secret: saved.secret };
  }

  // What the recording says, as pocketsphinx hears it.
  async recognizeRecording(audio, config, conn) {
    if (!audio) return '';
    const text = await recognize(audio, config?.sample_rate ?? 16000);
    this.log.add({ kind: 'recognized', conn, text });
    return text;
  }

  async start() {
    const handler = (req, res) => this.#request(req, res);
    const { tls, plainToo } = this.options;
    const secure = tls ? https.createServer({ cert: tls.cert, key: tls.key }, handler) : null;
    const plain = !tls || plainToo ? http.createServer(handler) : null;
    // The secure server reports 'secureConnection'; both give each TCP connection one number.
    const number = (socket) => {
      socket.standinConn = this.nextConn++;
      this.sockets.add(socket);
      socket.on('close', () => this.sockets.delete(socket));
    };
    for (const server of [secure, plain]) {
      if (!server) continue;
      server.on(server === secure ? 'secureConnection' : 'connection', number);
      server.on('upgrade', (req, socket, head) => this.#upgrade(req, socket, head));
    }
    secure?.on('tlsClientError', (err) => this.log.add({ kind: 'tls-error', message: err.message }));
    if (secure && plain) {
      // One port for both, as one service host serves the pages over http and the program's
      // https client: a TLS connection opens with a handshake record (0x16), plain HTTP with a
      // method's letter. The TLS side listens on a loopback port of its own and is fed through a
      // pipe, since a TLS server cannot be handed a socket whose first bytes were already read.
      await new Promise((resolve, reject) => {
        secure.once('error', reject);
        secure.listen(0, '127.0.0.1', resolve);
      });
      this.secureInner = secure;
      this.server = net.createServer((socket) => {
        this.sockets.add(socket);
        socket.on('close', () => this.sockets.delete(socket));
        socket.on('error', () => {});
        socket.once('data', (first) => {
          if (first[0] !== 0x16) {
            socket.pause();
            socket.unshift(first);
            plain.emit('connection', socket);
            socket.resume();
            return;
          }
          const inner = net.connect(secure.address().port, '127.0.0.1');
          inner.on('error', () => socket.destroy());
          socket.on('close', () => inner.destroy());
          inner.on('close', () => socket.destroy());
          inner.write(first);
          socket.pipe(inner).pipe(socket);
        });
      });
    } else {
      this.server = secure ?? plain;
    }
    await new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.options.port ?? 0, '127.0.0.1', resolve);
    });
    const { port } = this.server.address();
    this.url = `${tls && !plainToo ? 'https' : 'http'}://127.0.0.1:${port}`;
    return this.url;
  }

  async stop() {
    for (const socket of this.sockets) socket.destroy();
    if (this.secureInner) await new Promise((resolve) => this.secureInner.close(() => resolve()));
    await new Promise((resolve) => this.server.close(() => resolve()));
    this.store?.close();
  }

  #find(method, url, req) {
    return this.routes.find(
      (r) =>
        r.method === method &&
        (typeof r.path === 'string' ? r.path === url.pathname : r.path.test(url.pathname)) &&
        (!r.when || r.when(req, url)),
    );
  }

  // Whether a request's traffic is left out of the log (the stand-in's control API).
  unlogged() {
    return false;
  }

  // The log entry of a request (the stand-in's log; nothing here).
  logRequest() {}

  async #request(req, res) {
    try {
      await this.#answer(req, res);
    } catch (err) {
      // A fault of this request alone: it gets a 500 (or loses its connection when the answer had
      // begun) and the service goes on.
      this.log.add({ kind: 'error', conn: req.socket.standinConn, message: String(err?.stack ?? err) });
      if (!res.headersSent) plainAnswer(res, 500, { detail: 'Internal server error' });
      else res.destroy();
    }
  }

  async #answer(req, res) {
    const conn = req.socket.standinConn;
    const url = parseTarget(req.url);
    if (!url) return plainAnswer(res, 400, { detail: 'Malformed request' });
    if (this.strict) {
      if (!this.#ownHost(req.headers.host)) return plainAnswer(res, 403, { detail: 'Unknown host' });
      req.pageOrigins = PAGE_ORIGINS;
    }
    let route;
    try {
      route = this.#find(req.method, url, req);
    } catch (err) {
      if (err instanceof URIError) return plainAnswer(res, 400, { detail: 'Malformed path' });
      throw err;
    }
    let body;
    if (this.strict) {
      const refusal = this.refuseEarly(req, url);
      if (refusal) return plainAnswer(res, ...refusal, req);
      body = await readLimited(req, bodyLimit(req.method, url));
      if (body === null) return plainAnswer(res, 413, { detail: 'Request body is too large' }, req, true);
      const fault = checkBody(req, url, body);
      if (fault) return plainAnswer(res, ...fault, req);
    } else {
      body = await readAll(req);
    }
    const unit = this.store && !READ_METHODS.has(req.method) ? this.store.newUnit() : null;
    if (unit) this.#saveBeforeAnswer(res, unit);
    const unlogged = this.unlogged(url);
    if (!unlogged) {
      announceLatestVersion(this.scenarios.current, res);
      this.logRequest(req, url, conn, body);
    }
    const send = (status, payload, headers = {}) => {
      const data = Buffer.isBuffer(payload) ? payload
        : typeof payload === 'string' ? Buffer.from(payload) : Buffer.from(JSON.stringify(payload));
      const type = Buffer.isBuffer(payload) ? 'application/octet-stream'
        : typeof payload === 'string' ? 'text/plain; charset=utf-8' : 'application/json';
      res.writeHead(status, { 'content-type': type, 'content-length': data.length, ...headers });
      res.end(data);
      if (!unlogged) this.log.add({ kind: 'response', dir: 'out', conn, status, length: data.length });
    };
    if (!route) return send(404, { detail: 'Not Found' });
    const ctx = { req, res, url, conn, body, send };
    await (unit ? this.store.within(unit, () => route.handle(ctx)) : route.handle(ctx));
  }

  // A form upload is refused before its body is read when no signed-in user sends it.
  refuseEarly(req, url) {
    if (req.method !== 'POST' || !FORM_PATHS.has(url.pathname)) return null;
    return currentUser(this, bearerOf(req)) ? null : [401, { detail: 'Invalid or expired token' }];
  }

  // Whether a Host header names this service: its loopback address or name with its own port.
  #ownHost(host) {
    const port = this.server.address()?.port;
    return typeof host === 'string' && [`127.0.0.1:${port}`, `localhost:${port}`, `[::1]:${port}`].includes(host.toLowerCase());
  }

  // A change is on disk before its answer leaves: the answer's head is held back until its
  // transaction commits. A failed commit answers 507 (a full disk) or 503 instead, and the entries
  // the change touched go back to what the database holds, as they do after a fault (5xx). A
  // refusal (4xx) keeps what it meant to keep: a code's wrong try, a revoked session family.
  #saveBeforeAnswer(res, unit) {
    const writeHead = res.writeHead.bind(res);
    const end = res.end.bind(res);
    res.writeHead = (status, ...rest) => {
      if (status >= 500) {
        this.store.discard(unit);
        return writeHead(status, ...rest);
      }
      try {
        this.store.commit(unit);
      } catch (err) {
        process.stderr.write(`local service: could not save a change in ${this.store.file}: ${err.message}\n`);
        const full = ['ENOSPC', 'EDQUOT', 'SQLITE_FULL'].includes(err.code);
        const data = Buffer.from(JSON.stringify({ detail: full ? "The local service's disk is full: the change was not saved" : 'The local service could not save the change' }));
        res.write = () => true;
        res.end = () => end(data);
        return writeHead(full ? 507 : 503, { 'content-type': 'application/json', 'content-length': data.length, ...webCors(res.req) });
      }
      // The answer is held until the change is on the disk.
      const write = res.write.bind(res);
      const held = [];
      res.write = (...args) => held.push(['write', args]) > 0;
      res.end = (...args) => {
        held.push(['end', args]);
        return res;
      };
      this.store.flush().then(
        () => {
          writeHead(status, ...rest);
          for (const [how, args] of held) (how === 'write' ? write : end)(...args);
        },
        (err) => {
          process.stderr.write(`local service: could not sync ${this.store.file}: ${err.message}\n`);
          const data = Buffer.from(JSON.stringify({ detail: 'The local service could not confirm the change' }));
          writeHead(503, { 'content-type': 'application/json', 'content-length': data.length, ...webCors(res.req) });
          end(data);
        },
      );
      return res;
    };
  }

  #upgrade(req, socket, head) {
    socket.on('error', () => {}); // resets by either side are logged by the route, never fatal
    const url = parseTarget(req.url);
    const refuse = (status, text) => socket.end(`HTTP/1.1 ${status} ${text}\r\nContent-Length: 0\r\nConnection: close\r\n\r\n`);
    if (!url) return refuse(400, 'Bad Request');
    if (this.strict && !this.#ownHost(req.headers.host)) return refuse(403, 'Forbidden');
    let route;
    try {
      route = this.#find('WS', url, req);
    } catch {
      return refuse(400, 'Bad Request');
    }
    const conn = socket.standinConn;
    socket.standinRoute = url.pathname;
    if (!route) {
      this.log.add({ kind: 'handshake', dir: 'in', conn, path: url.pathname, refused: 404 });
      socket.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
      return;
    }
    Promise.resolve()
      .then(() => route.handle({ req, socket, head, url, conn }))
      .catch((err) => {
        this.log.add({ kind: 'error', conn, message: String(err?.stack ?? err) });
        socket.destroy();
      });
  }

  // Completes a WebSocket handshake and taps the frame headers the client sends from then on.
  // onFrameHeader({ opcode, name, fin, masked, length }) sees each frame header in order.
  accept(req, socket, head, onFrameHeader) {
    return new Promise((resolve) => {
      this.wss.handleUpgrade(req, socket, head, (ws) => {
        // `ws` has put the bytes after the handshake back into the socket and listens for 'data';
        // this second listener sees the same bytes, in order, and changes nothing.
        const parser = new FrameHeaderParser(onFrameHeader);
        socket.on('data', (chunk) => parser.push(chunk));
        resolve(ws);
      });
    });
  }
}

// An answer outside the routes: JSON, with the page's CORS headers when it may read it; `close`
// ends the connection after it (a body left unread).
function plainAnswer(res, status, payload, req = null, close = false) {
  const data = Buffer.from(JSON.stringify(payload));
  res.writeHead(status, { 'content-type': 'application/json', 'content-length': data.length, ...(req ? webCors(req) : {}), ...(close ? { connection: 'close' } : {}) });
  res.end(data);
  if (close) res.on('finish', () => res.socket?.destroy());
}
