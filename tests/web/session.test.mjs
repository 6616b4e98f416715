// The session on the real program, against the stand-in service on 127.0.0.1 (a test build whose
// web interface names the stand-in's address): tokens in the real store file, the native token,
// the overlay's sign-in status, and the refresh after a resume that logind announces on a private
// bus standing in for the system bus.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { startSession } from '../e2e/lib/driver.mjs';
import { findFile } from '../e2e/lib/dictation.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { storeTokens } from '../e2e/lib/web_session.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';
import { tokenDigest } from '../../service/lib/token.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-session-'));
const children = [];
let s;
const { waitFor } = pageWaits(() => s);
let standin;
let account;
let login1;


// Starts a process and resolves with it and its first standard-output line that matches.
function startAndRead(command, args, env, pattern) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'inherit'] });
  children.push(child);
  const lines = readline.createInterface({ input: child.stdout });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${command} did not start`)), 20000);
    lines.on('line', (line) => {
      if (pattern.test(line)) {
        clearTimeout(timer);
        resolve({ child, line, lines });
      }
    });
    child.on('exit', (code) => reject(new Error(`${command} exited with ${code}`)));
  });
}

// The calls themselves, without the CORS preflights the webview sends before them.
const requests = async (p) =>
  (await standin.log()).filter((e) => e.kind === 'request' && e.path === p && e.method !== 'OPTIONS');
const storedTokens = async () => {
  await s.call('plugin:store|load', { path: '.auth.dat' });
  return s.call('plugin:store|get', { path: '.auth.dat', key: 'tokens' });
};
const reload = async () => {
  await s.navigate();
};

export async function before() {
  const bus = await startAndRead('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {}, /^unix:/);
  const systemBus = { DBUS_SYSTEM_BUS_ADDRESS: bus.line.trim() };
  login1 = await startAndRead(process.env.VOXLANE_LOGIN1_STANDIN, [], systemBus, /^ready$/);
  standin = await launchStandin({ args: ['--port', process.env.VOXLANE_STANDIN_PORT] });
  account = await standin.account({ email: 'ada@example.com', name: 'Ada' });
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url, ...systemBus },
  });
  await s.switchTo('main');
}

export async function after() {
  await s?.close();
  await standin?.stop();
  for (const child of children) child.kill('SIGTERM');
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test('seeded tokens and a reload sign the native side in as the stand-in\'s user', async () => {
  assertEqual(await s.call('auth_is_authenticated'), false);
  await storeTokens(s, account);
  await reload();
  await waitFor(async () => (await s.call('auth_is_authenticated')) === true, 'the native token');
  assertEqual(await s.call('auth_get_user_id'), account.user.id);
  await standin.waitForLog((e) => e.kind === 'request' && e.path === '/auth/me' && e.method === 'GET');
  const [me] = await requests('/auth/me');
  assertEqual([me.authScheme, me.authTokenSha256 === tokenDigest(account.access_token), me.headers['x-voxlane-client']],
    ['Bearer', true, undefined]);

  const file = findFile(dataHome, '.auth.dat');
  assert(file, 'the store file exists');
  assertEqual((fs.statSync(file).mode & 0o777).toString(8), '600');
  const log = findFile(dataHome, 'voxlane.log');
  assert(log, 'the log file exists');
  const text = fs.readFileSync(log, 'utf8');
  assert(!text.includes(account.access_token) && !text.includes(account.refresh_token), 'no token in the log');
  assert(!text.includes(account.access_token.split('.')[1]), 'no part of the token in the log');
});

test('the overlay\'s ready is answered in the overlay window with the sign-in status', async () => {
  await s.switchTo('overlay');
  try {
    await s.record('overlay:auth-status');
    // Until the page has read the user, the answer may still be false; each ready gets the latest.
    await waitFor(async () => {
      await s.execute(() => window.__VOXLANE__.emit('overlay:ready'));
      const seen = await s.recorded('overlay:auth-status');
      return seen.some((status) => status?.isAuthenticated === true);
    }, 'a signed-in answer to overlay:ready');
    assertEqual((await s.recorded('overlay:auth-status')).at(-1), { isAuthenticated: true });
  } finally {
    await s.switchTo('main');
  }
});

test('a resume announced by logind leads to one refresh and a new native token', async () => {
  const before = await storedTokens();
  const send = (line) => login1.child.stdin.write(`${line}\n`);
  send('sleep');
  send('wake');
  await waitFor(async () => (await storedTokens())?.refreshToken !== before.refreshToken, 'the rotated tokens');
  const refreshes = await requests('/auth/refresh');
  assertEqual(refreshes.length, 1);
  assertEqual(JSON.parse(refreshes[0].body), { refresh_token: before.refreshToken });
  assertEqual(await s.call('auth_get_user_id'), account.user.id);
  assertEqual((await standin.log()).filter((e) => e.kind === 'refresh-refused'), []);
});

test('a 401 at /auth/me on start clears the stored tokens and the native token', async () => {
  await standin.setScenario({ '/auth/me': { default: { status: 401, body: { detail: 'Token revoked' } } } });
  await reload();
  await waitFor(async () => (await s.call('auth_is_authenticated')) === false, 'the native sign-out');
  assertEqual(await storedTokens(), null);
  const file = fs.readFileSync(findFile(dataHome, '.auth.dat'), 'utf8');
  assert(!file.includes('"tokens"'), `the file keeps no tokens: ${file}`);
  assertEqual((await requests('/auth/refresh')).length, 1);
});
