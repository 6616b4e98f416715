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
import { recognize } from './recognize.mjs';
import { faviconRoutes } from './favicon.mjs';
import { transcribeRoutes } from './transcribe.mjs';
import { uploadRoutes } from './upload.mjs';
import { Accounts, authRoutes } from './auth.mjs';
import { WebData, webApiRoutes } from './web_api.mjs';
import { syncRoutes, webTranscribeRoutes } from './web_sockets.mjs';
import { onboardingRoutes } from './onboarding.mjs';
import { announceLatestVersion, updateRoutes } from './updates.mjs';
import { notificationRoutes } from './notifications.mjs';
import { privacyApiRoutes } from './privacy_api.mjs';
import { teamRoutes } from './teams.mjs';
import { LocalState } from './local_state.mjs';
import { localOauthRoutes } from './local_oauth.mjs';

// Route modules: each exports a function (service) => [route, ...]. A route is
//   { method: 'GET' | 'POST' | ... | 'WS', path: '/x' or a RegExp, when?(req, url), handle(ctx) }
// HTTP routes get ctx = { req, res, url, conn, body() }; 'WS' routes get ctx = { req, socket,
// head, url, conn } and decide themselves whether and how to complete the handshake. The provider
// sign-in route is given by the caller (the stand-in scripts the provider; here it is refused).
export const routeModules = (oauthRoutes) => [transcribeRoutes, webTranscribeRoutes, syncRoutes, uploadRoutes, onboardingRoutes, notificationRoutes, teamRoutes, webApiRoutes, privacyApiRoutes, faviconRoutes, authRoutes, oauthRoutes, updateRoutes];

// The web stores that the service keeps on disk.
const WEB_STATE_KEYS = ['users', 'community', 'likes', 'pictures', 'audio', 'training', 'teams'];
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
    if (options.data) this.#startData(options.data);
  }

  #startData({ dir, print = (line) => process.stdout.write(`${line}\n`) }) {
    this.localState = new LocalState(dir);
    const saved = this.localState.load();
    this.log = quietLog;
    this.scenarios = unscripted;
    // Recordings are written here only while pocketsphinx reads them.
    this.saveDir = path.join(this.localState.dir, 'recognition');
    fs.mkdirSync(this.saveDir, { recursive: true, mode: 0o700 });
    this.secret = saved?.secret ?? crypto.randomBytes(32).toString('base64url');
    this.accounts = new Accounts({ secret: this.secret, onMail: print });
    this.webData = new WebData();
    if (saved) {
      this.accounts.restore(saved.accounts);
      for (const key of WEB_STATE_KEYS) if (saved.webData[key] !== undefined) this.webData[key] = saved.webData[key];
    } else {
      this.persist();
    }
    this.routes = routeModules(localOauthRoutes).flatMap((make) => make(this));
    this.recognize = (audio, config, conn) => this.recognizeRecording(audio, config, conn);
  }

  // Writes the service's whole state (atomically); throws when it cannot.
  persist() {
    const webData = Object.fromEntries(WEB_STATE_KEYS.map((key) => [key, this.webData[key]]));
    this.localState.save({ secret: this.secret, accounts: this.accounts.toState(), webData });
  }

  // What the recording says, as pocketsphinx hears it.
  async recognizeRecording(audio, config, conn) {
    if (!audio) return '';
    const rate = config?.sample_rate ?? 16000;
    const wav = path.join(this.saveDir, `recording-${conn}.wav`);
    try {
      const text = await recognize(audio, rate, wav);
      this.log.add({ kind: 'recognized', conn, text, wav });
      return text;
    } finally {
      if (this.localState) fs.rmSync(wav, { force: true });
    }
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
    const url = new URL(req.url, 'http://127.0.0.1');
    const conn = req.socket.standinConn;
    const route = this.#find(req.method, url, req);
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    const bodyPromise = new Promise((resolve) => req.on('end', () => resolve(Buffer.concat(chunks))));
    const body = await bodyPromise;
    if (this.localState && !READ_METHODS.has(req.method)) this.#saveBeforeAnswer(res);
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
    try {
      await route.handle({ req, res, url, conn, body, send });
    } catch (err) {
      this.log.add({ kind: 'error', conn, message: String(err?.stack ?? err) });
      if (!res.headersSent) send(500, { detail: String(err?.message ?? err) });
    }
  }

  // A change is on disk before its answer leaves: the answer's head is held back until the state is
  // saved, and a failed save turns it into 503, so the pages never count an unsaved change as done.
  #saveBeforeAnswer(res) {
    const writeHead = res.writeHead.bind(res);
    res.writeHead = (status, ...rest) => {
      if (status < 400) {
        try {
          this.persist();
        } catch (err) {
          process.stderr.write(`local service: could not save its state in ${this.localState.dir}: ${err.message}\n`);
          status = 503;
        }
      }
      return writeHead(status, ...rest);
    };
  }

  #upgrade(req, socket, head) {
    const url = new URL(req.url, 'http://127.0.0.1');
    const route = this.#find('WS', url, req);
    const conn = socket.standinConn;
    socket.standinRoute = url.pathname;
    socket.on('error', () => {}); // resets by either side are logged by the route, never fatal
    if (!route) {
      this.log.add({ kind: 'handshake', dir: 'in', conn, path: url.pathname, refused: 404 });
      socket.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
      return;
    }
    route.handle({ req, socket, head, url, conn });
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
