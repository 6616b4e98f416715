// The stand-in service, for tests: the local service (service/) with per-attempt scenarios, the
// frame log, a control API under /_standin/, the scripted provider sign-in and copies of uploads.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Service, routeModules } from '../../../service/lib/service.mjs';
import { makeTestToken, tokenDigest } from '../../../service/lib/token.mjs';
import { planSteps } from '../../../service/lib/transcribe.mjs';
import { startRecognition } from '../../../service/lib/recognize.mjs';
import { Accounts } from '../../../service/lib/auth.mjs';
import { redactHeaders, redactQuery } from '../../../service/lib/redact.mjs';
import { WebData } from '../../../service/lib/web_api.mjs';
import { authControlRoutes } from './control/auth.mjs';
import { webApiControlRoutes } from './control/web_api.mjs';
import { syncControlRoutes } from './control/web_sockets.mjs';
import { onboardingControlRoutes } from './control/onboarding.mjs';
import { notificationControlRoutes } from './control/notifications.mjs';
import { privacyApiControlRoutes } from './control/privacy_api.mjs';
import { teamControlRoutes } from './control/teams.mjs';
import { FrameLog } from './log.mjs';
import { Scenarios } from './scenario.mjs';
import { oauthControlRoutes, oauthRoutes } from './oauth.mjs';

export class Standin extends Service {
  // options: { port, scenario (object), scenarioFile, logFile, saveDir, tls: { cert, key }, plainToo (bool:
  // plain http beside tls on the same port), recognize (bool) }
  constructor(options = {}) {
    super(options);
    this.log = new FrameLog(options.logFile);
    this.scenarios = options.scenarioFile
      ? Scenarios.fromFile(options.scenarioFile)
      : new Scenarios(options.scenario ?? {});
    this.saveDir = options.saveDir ?? fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-standin-'));
    fs.mkdirSync(this.saveDir, { recursive: true });
    this.accounts = new Accounts();
    this.webData = new WebData();
    this.routes = [...controlRoutes(this), ...authControlRoutes(this), ...oauthControlRoutes(this), ...webApiControlRoutes(this), ...syncControlRoutes(this), ...onboardingControlRoutes(this), ...notificationControlRoutes(this), ...teamControlRoutes(this), ...privacyApiControlRoutes(this), ...routeModules(oauthRoutes).flatMap((make) => make(this))];
    if (options.recognize) {
      startRecognition();
      this.recognize = (audio, config, conn) => this.recognizeRecording(audio, config, conn);
    }
  }

  // The control API's own traffic stays out of the log, so tests read only the program's.
  unlogged(url) {
    return url.pathname.startsWith('/_standin/');
  }

  logRequest(req, url, conn, body) {
    const auth = req.headers.authorization;
    const [scheme, token] = auth ? auth.split(/ (.*)/s) : [];
    this.log.add({
      kind: 'request', dir: 'in', conn, method: req.method, path: url.pathname,
      query: redactQuery(url.search.slice(1)), length: body.length,
      contentType: req.headers['content-type'] ?? null,
      authScheme: scheme ?? null, authTokenSha256: token ? tokenDigest(token) : null, headers: redactHeaders(req.headers),
      // JSON bodies are logged whole (test accounts only); others by length and parts.
      ...(/^application\/json/.test(req.headers['content-type'] ?? '') && body.length > 0
        ? { body: body.toString('utf8') } : {}),
    });
  }

  // Control "reset": the start scenario again, attempts from 1, an empty log, no open connections,
  // no accounts.
  reset() {
    this.scenarios.reset();
    this.accounts.clear();
    this.webData.clear();
    this.syncOpened = 0;
    this.webTranscribeRefusals = 0;
    const ended = [];
    for (const socket of this.sockets) {
      if (!socket.standinRoute) continue;
      ended.push(socket.standinConn);
      socket.destroy();
    }
    this.log.clear(ended);
  }
}

function controlRoutes(standin) {
  return [
    {
      method: 'POST', path: '/_standin/scenario',
      handle: ({ body, send }) => {
        let scenario;
        try {
          scenario = JSON.parse(body.toString('utf8'));
          // A behaviour the stand-in cannot play is refused now, not at the connection.
          const t = scenario?.transcribe ?? {};
          for (const b of [...(t.attempts ?? []), t.default ?? {}]) planSteps(b);
          standin.scenarios.set(scenario);
        } catch (err) {
          return send(400, { detail: `bad scenario: ${err.message}` });
        }
        send(200, { ok: true });
      },
    },
    { method: 'GET', path: '/_standin/scenario', handle: ({ send }) => send(200, standin.scenarios.current) },
    { method: 'POST', path: '/_standin/reset', handle: ({ send }) => { standin.reset(); send(200, { ok: true }); } },
    {
      method: 'GET', path: '/_standin/log',
      handle: ({ res }) => {
        const text = standin.log.lines();
        res.writeHead(200, { 'content-type': 'application/x-ndjson', 'content-length': Buffer.byteLength(text) });
        res.end(text);
      },
    },
    {
      method: 'GET', path: '/_standin/token',
      handle: ({ url, send }) => {
        const q = url.searchParams;
        const exp = q.has('exp') ? Number(q.get('exp')) : undefined;
        const expiresIn = q.has('expires_in') ? Number(q.get('expires_in')) : undefined;
        send(200, makeTestToken({ sub: q.get('sub') ?? undefined, exp, expiresIn }));
      },
    },
  ];
}
