// Coming back from the last version: the local service's data folder (the one scripts/run uses,
// Voxlane/local-service) holds a state.json of that version with an account, a note and a history.
// The service is started as scripts/run starts it, then the real program; the person signs in on the
// sign-in page with their address and password, reaches the signed-in part of the program and finds
// their note on the notes page; the old file is set aside, never deleted.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';
import { defaultLocalDir, programEnvironment, startLocalService } from '../../service/lib/start.mjs';
import { OLD_EMAIL, OLD_NOTE, OLD_PASSWORD, oldStateFile } from '../service/old_state.mjs';

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-old-state-'));
const serviceDir = defaultLocalDir({ XDG_DATA_HOME: dataHome });
let service;
let s;
let old;
const { waitFor, pathIs, shown, type } = pageWaits(() => s);

export async function before() {
  if (!process.env.VOXLANE_STANDIN_PORT) throw new Error('VOXLANE_STANDIN_PORT is not set');
  fs.mkdirSync(serviceDir, { recursive: true });
  old = oldStateFile(serviceDir);
  service = await startLocalService({ dir: serviceDir, port: Number(process.env.VOXLANE_STANDIN_PORT), stderr: 'pipe' });
  s = await startSession({ program: process.env.VOXLANE_BIN, env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', ...programEnvironment(service) } });
  await s.switchTo('main');
}

export async function after() {
  await s?.close();
  await service?.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test('sign in with the account of the last version and find its note', async () => {
  const setAside = fs.readdirSync(serviceDir).filter((f) => f.startsWith('state.json.imported-'));
  assertEqual(setAside.length, 1, `the old state file set aside once: ${fs.readdirSync(serviceDir).join(', ')}`);
  assert(!fs.existsSync(path.join(serviceDir, 'state.json')), 'state.json is still in place');

  await pathIs('/auth/get-started');
  await type('input[placeholder="Enter your email"]', OLD_EMAIL);
  await (await shown('button=Continue with Email')).click();
  await pathIs('/auth/login');
  await type('input[placeholder="Enter your password"]', OLD_PASSWORD);
  await (await shown('button=Sign In')).click();
  let where;
  await waitFor(async () => {
    where = new URL(await s.browser.getUrl()).pathname;
    return where === '/' || where.startsWith('/onboarding/');
  }, `the signed-in part of the program (the page is ${where})`);
  await waitFor(async () => (await s.call('auth_is_authenticated')) === true, 'the native token');
  assertEqual(await s.call('auth_get_user_id'), old.user.id);

  await s.navigate('app://localhost/notes', { page: 'NotesPage' });
  await waitFor(() => s.execute((note) => document.body.innerText.includes(note), OLD_NOTE), 'the old note on the notes page');
});
