// Starts the stand-in as its own process for a Node test and talks to its control API.
//
//   import { launchStandin } from '../standin/lib/harness.mjs';
//   const standin = await launchStandin({ scenario: { transcribe: { default: { text: 'hi' } } } });
//   ... point the program at standin.url ...
//   const entries = await standin.waitForLog((e) => e.kind === 'text' && e.step === 'stop');
//   await standin.stop();
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// Under a DOM test environment the module's address carries the dev server's "/@fs" prefix.
const server = new URL('../server.mjs', import.meta.url).pathname.replace(/^\/@fs\//, '/');

// options: { scenario, args: [...extra server flags], env, timeoutMs }
export async function launchStandin({ scenario, args = [], env = {}, timeoutMs = 20000 } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-standin-run-'));
  const urlFile = path.join(dir, 'url');
  const child = spawn(process.execPath, [server, '--url-file', urlFile, '--save-dir', path.join(dir, 'saved'), '--stdin-lifeline', ...args], {
    stdio: ['pipe', 'pipe', 'pipe'],
    env: { ...process.env, ...env },
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  child.stdout.resume();
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
  const url = await Promise.race([
    (async () => {
      for (const end = Date.now() + timeoutMs; Date.now() < end; ) {
        if (fs.existsSync(urlFile)) return fs.readFileSync(urlFile, 'utf8').trim();
        await new Promise((r) => setTimeout(r, 20));
      }
      throw new Error(`the stand-in did not start within ${timeoutMs} ms: ${stderr}`);
    })(),
    exited.then((code) => {
      throw new Error(`the stand-in exited (${code}): ${stderr}`);
    }),
  ]);
  // Control calls go over plain HTTP or over TLS trusting whatever the server shows: they only
  // reach our own process on 127.0.0.1.
  const control = async (method, route, body) => {
    const res = await controlFetch(url, method, route, body);
    if (res.status !== 200) throw new Error(`${method} ${route}: ${res.status} ${res.text}`);
    return res.text;
  };
  const standin = {
    url,
    dir,
    savedDir: path.join(dir, 'saved'),
    process: child,
    stderr: () => stderr,
    setScenario: (s) => control('POST', '/_standin/scenario', JSON.stringify(s)),
    reset: () => control('POST', '/_standin/reset'),
    token: (sub, expiresIn = 3600) => control('GET', `/_standin/token?sub=${encodeURIComponent(sub)}&expires_in=${expiresIn}`),
    // An account with a fresh token pair: { user, access_token, refresh_token, expires_in }.
    account: async (spec) => JSON.parse(await control('POST', '/_standin/accounts', JSON.stringify(spec))),
    mailbox: async (email) => JSON.parse(await control('GET', `/_standin/mailbox?email=${encodeURIComponent(email)}`)),
    // Provider sign-in attempts, and ending one: oauth({ session_id, status, email }).
    oauthAttempts: async () => JSON.parse(await control('GET', '/_standin/oauth')),
    oauth: async (spec) => JSON.parse(await control('POST', '/_standin/oauth', JSON.stringify(spec))),
    // An account's onboarding status: onboarding({ email, completed, current_step }) sets it,
    // onboardingOf(email) reads it (with what the calls stored).
    onboarding: async (spec) => JSON.parse(await control('POST', '/_standin/onboarding', JSON.stringify(spec))),
    onboardingOf: async (email) => JSON.parse(await control('GET', `/_standin/onboarding?email=${encodeURIComponent(email)}`)),
    // An account's notifications: notifications({ email, count, read } or { email, notifications,
    // preferences }) replaces them, notificationsOf(email) reads them with the preferences.
    notifications: async (spec) => JSON.parse(await control('POST', '/_standin/notifications', JSON.stringify(spec))),
    notificationsOf: async (email) => JSON.parse(await control('GET', `/_standin/notifications?email=${encodeURIComponent(email)}`)),
    // Teams: teams({ teams: [...] }) adds teams with their members and invitations, teamsOf() reads them.
    teams: async (fixture) => JSON.parse(await control('POST', '/_standin/teams', JSON.stringify(fixture))),
    teamsOf: async () => JSON.parse(await control('GET', '/_standin/teams')),
    // The web stores of a user, and the training-data submissions that arrived for them.
    data: async (userId) => JSON.parse(await control('GET', `/_standin/data?user_id=${encodeURIComponent(userId)}`)),
    training: async (userId) => JSON.parse(await control('GET', `/_standin/training?user_id=${encodeURIComponent(userId)}`)).submissions,
    log: async () => (await control('GET', '/_standin/log')).split('\n').filter(Boolean).map((l) => JSON.parse(l)),
    // Any other control route, its answer read as JSON: request('GET', '/_standin/sync').
    request: async (method, route, body) => JSON.parse(await control(method, route, body === undefined ? undefined : JSON.stringify(body))),
    // Resolves with the whole log once `pred` holds for `count` entries; rejects after the bound.
    async waitForLog(pred, { count = 1, timeoutMs: bound = 20000 } = {}) {
      for (const end = Date.now() + bound; ; ) {
        const entries = await standin.log();
        if (entries.filter(pred).length >= count) return entries;
        if (Date.now() > end) throw new Error(`log condition not met within ${bound} ms:\n${entries.map((e) => JSON.stringify(e)).join('\n')}`);
        await new Promise((r) => setTimeout(r, 25));
      }
    },
    async stop() {
      child.stdin.end();
      const t = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(t);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
  if (scenario) await standin.setScenario(scenario);
  return standin;
}

// A control call that has not been answered in whole within this fails, naming the call: the stand-in
// answers them at once, so one that takes longer is stuck and would otherwise hold its test forever.
export const CONTROL_TIMEOUT_MS = 30000;

async function controlFetch(base, method, route, body, timeoutMs = CONTROL_TIMEOUT_MS) {
  const u = new URL(route, base);
  const mod = await import(u.protocol === 'https:' ? 'node:https' : 'node:http');
  return new Promise((resolve, reject) => {
    let timer;
    const settle = (how) => (value) => {
      clearTimeout(timer);
      how(value);
    };
    const req = mod.request(u, { method, rejectUnauthorized: false }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => (text += d));
      res.on('end', () => settle(resolve)({ status: res.statusCode, text }));
      res.on('error', settle(reject));
    });
    timer = setTimeout(
      () => req.destroy(new Error(`${method} ${route}: the stand-in did not answer within ${timeoutMs / 1000} s`)),
      timeoutMs,
    );
    req.on('error', settle(reject));
    req.end(body);
  });
}
