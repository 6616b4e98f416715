// The privacy, vibe-coding and account settings pages on the real program, against the stand-in
// service on 127.0.0.1 (a test build whose web interface names its address): "delete all" on the
// real database and recording folder, the vibe-coding switch across a restart, and Log out in the
// real store file.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { findFile } from '../e2e/lib/dictation.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-settings-'));
let s;
const { waitFor, pathIs } = pageWaits(() => s);
let standin;
let account;

const loaded = (name) =>
  waitFor(
    () => s.execute((n) => document.querySelector(`[data-page="${n}"]:not([data-loading])`) !== null, name),
    `the ${name} page`,
  );
const click = async (xpath) => {
  const element = await s.browser.$(xpath);
  await element.waitForEnabled({ timeout: 30000 });
  await element.click();
};
const vibeSwitch = '//button[@role="switch"][@aria-label="Code Context Awareness"]';
const switchState = () => s.execute((x) => document.evaluate(x, document, null, 9, null).singleNodeValue?.getAttribute('aria-checked'), vibeSwitch);

async function startProgram() {
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
  });
  await s.switchTo('main');
}

async function open(route, page) {
  await s.navigate(`app://localhost${route}`, { page });
  await loaded(page);
}

async function serviceCall(method, route, body) {
  const res = await fetch(`${standin.url}${route}`, {
    method,
    headers: { 'content-type': 'application/json', authorization: `Bearer ${account.access_token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  assertEqual(res.status, 200);
}

export async function before() {
  if (!process.env.VOXLANE_STANDIN_PORT) throw new Error('VOXLANE_STANDIN_PORT is not set');
  standin = await launchStandin({ args: ['--port', process.env.VOXLANE_STANDIN_PORT] });
  account = await standin.account({ email: 'settings@example.com', name: 'Sam' });
  await startProgram();
  await s.call('plugin:store|load', { path: '.auth.dat' });
  await s.call('plugin:store|set', { path: '.auth.dat', key: 'tokens', value: {
    accessToken: account.access_token, refreshToken: account.refresh_token, expiresAt: Date.now() + 3_600_000 } });
  await s.call('plugin:store|save', { path: '.auth.dat' });
  await s.navigate(null, { page: 'HomePage' });
  await waitFor(async () => (await s.call('auth_is_authenticated')) === true, 'the native token');
  // The home page pushes the rows marked for sync once at its start; the rows the tests add come after
  // that push has ended, so what reaches the service is only what the tests send.
  const cursor = (name) => s.call('db_get_setting', { key: `${name}_${account.user.id}` });
  await waitFor(async () => (await cursor('last_sync_timestamp')) && (await cursor('last_pull_timestamp')), "the home page's start sync");
}

export async function after() {
  await s?.close();
  await standin?.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

const row = (id, userId) => ({
  id, user_id: userId, raw_text: `raw ${id}`, formatted_text: `Text ${id}.`, timestamp: new Date().toISOString(), duration_seconds: 1.5,
});

test('delete all removes the user\'s rows and recording here and the transcriptions on the service', async () => {
  const userId = account.user.id;
  for (const id of ['mine-1', 'mine-2']) await s.call('db_save_transcription', { transcription: row(id, userId) });
  await s.call('db_save_transcription', { transcription: row('theirs-1', 'someone-else') });
  const recording = await s.call('db_save_audio_locally', { transcriptionId: 'mine-1', audioData: Array.from({ length: 3200 }, (_, i) => i % 256) });
  assert(fs.existsSync(recording), `the recording ${recording} exists`);
  await serviceCall('POST', '/api/transcriptions', { id: 'mine-1', raw_text: 'a', formatted_text: 'A.', timestamp: new Date().toISOString(), source: 'desktop' });
  await serviceCall('POST', '/api/transcriptions', { id: 'srv-only', raw_text: 'b', formatted_text: 'B.', timestamp: new Date().toISOString(), source: 'desktop' });

  await open('/settings/privacy', 'PrivacySettingsPage');
  await click('//button[normalize-space()="Delete All"]');
  await click('//div[@role="alertdialog"]//button[normalize-space()="Delete"]');
  await waitFor(() => s.execute(() => document.querySelector('[role="alertdialog"]') === null), 'the dialog to close');

  assertEqual(await s.call('db_get_transcriptions', { userId, limit: 100, offset: 0 }), []);
  assertEqual((await s.call('db_get_transcriptions', { userId: 'someone-else', limit: 100, offset: 0 })).map((t) => t.id), ['theirs-1']);
  assert(!fs.existsSync(recording), 'the recording is gone');
  const seen = (await standin.log()).filter((e) => e.kind === 'request' && e.method === 'DELETE').map((e) => e.path).sort();
  assertEqual(seen, ['/api/transcriptions/mine-1', '/api/transcriptions/srv-only', `/storage/user/${userId}/all`].sort());
  assertEqual((await standin.data(userId)).transcriptions, []);
});

test('the vibe-coding switch turned off is still off after a restart', async () => {
  await open('/settings/vibe-coding', 'VibeCodingSettingsPage');
  assertEqual(await switchState(), 'true');
  await click(vibeSwitch);
  await waitFor(async () => (await s.call('get_vibe_coding_enabled')) === false, 'the native flag off');
  assertEqual(await switchState(), 'false');

  await s.close();
  await startProgram();
  assertEqual(await s.call('get_vibe_coding_enabled'), false);
  await open('/settings/vibe-coding', 'VibeCodingSettingsPage');
  assertEqual(await switchState(), 'false');
});

test('Log out on the account page leaves no tokens in the store file and the native side signed out', async () => {
  await open('/settings/account', 'AccountSettingsPage');
  await waitFor(async () => (await s.call('auth_is_authenticated')) === true, 'the native token');
  await click('//button[normalize-space()="Log out"]');
  await pathIs('/auth/get-started');
  await waitFor(async () => (await s.call('auth_is_authenticated')) === false, 'the native side signed out');
  const file = findFile(dataHome, '.auth.dat');
  assert(file, 'the store file exists');
  const stored = JSON.parse(fs.readFileSync(file, 'utf8') || '{}');
  assert(!('tokens' in stored), `no tokens in the store file: ${Object.keys(stored)}`);
  assert((await standin.log()).some((e) => e.kind === 'request' && e.method === 'POST' && e.path === '/auth/logout'), 'the logout call');
});
