// Sign-in on the real program as a new user does it, against the stand-in service on 127.0.0.1 (a
// test build whose web interface names the stand-in's address): an outside provider through the
// desktop's default browser, then an e-mail registration with the mailed code. Each test starts the
// program on a data folder of its own, so nobody is signed in yet.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { installLinkRecorder } from '../e2e/lib/link_recorder.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
let standin;
let s;
const { waitFor, pathIs, shown, type } = pageWaits(() => s);
let recorder;
let dataHome;

const click = async (selector) => (await shown(selector)).click();

// A fresh program whose default browser is the recorder, opened on the first sign-in page.
async function startAsNewUser() {
  dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-sign-in-'));
  recorder = installLinkRecorder({ dataHome });
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
  });
  await s.switchTo('main');
  assertEqual(await s.call('auth_is_authenticated'), false);
  // The gates lead a signed-out user to the first sign-in page.
  await pathIs('/auth/get-started');
}

async function stopProgram() {
  await s?.close();
  s = undefined;
  recorder?.remove();
  if (dataHome) fs.rmSync(dataHome, { recursive: true, force: true });
}

// Signed in on the page (at `path`) and on the native side, as `userId`.
async function signedInAs(userId, path = '/') {
  await pathIs(path);
  await waitFor(async () => (await s.call('auth_is_authenticated')) === true, 'the native token');
  assertEqual(await s.call('auth_get_user_id'), userId);
}

export async function before() {
  if (!process.env.VOXLANE_STANDIN_PORT) throw new Error('VOXLANE_STANDIN_PORT is not set');
  standin = await launchStandin({ args: ['--port', process.env.VOXLANE_STANDIN_PORT] });
}

export async function after() {
  await stopProgram();
  await standin?.stop();
}

test('"Continue with Google" goes to the desktop browser and the completed session signs in', async () => {
  try {
    await startAsNewUser();
    await click('button*=Continue with Google');
    const [address] = await recorder.waitFor(1);
    const opened = new URL(address);
    assertEqual(`${opened.origin}${opened.pathname}`, `${standin.url}/auth/google/redirect`);
    const sessionId = opened.searchParams.get('session_id');
    assert(UUID_V4.test(sessionId), `a UUID v4 session id: ${address}`);
    assertEqual(opened.searchParams.get('language'), 'en');
    await shown('button*=Waiting for browser');

    // What the browser would have done: the provider's page, then the service ends the session.
    const page = await fetch(address);
    assertEqual(page.status, 200);
    await standin.waitForLog((e) => e.kind === 'request' && e.path === '/auth/google/poll');
    const done = await standin.oauth({ session_id: sessionId, status: 'complete', email: 'new.google@example.com' });
    await signedInAs(done.userId);
    const polls = (await standin.log()).filter((e) => e.kind === 'request' && e.path === '/auth/google/poll');
    assertEqual(polls.filter((e) => e.authScheme || e.headers['x-voxlane-client']), []);
  } finally {
    await stopProgram();
  }
});

test('an e-mail registration with the mailed code signs in and starts the onboarding', async () => {
  try {
    await startAsNewUser();
    const email = 'new.mail@example.com';
    await type('input[placeholder="Enter your email"]', email);
    await click('button*=Continue with Email');
    await pathIs('/auth/register');
    await type('input[placeholder="Your name"]', 'Grace');
    await type('input[placeholder="Create a strong password"]', 'Newuser12');
    await click('button*=Create Account');
    await pathIs('/auth/verify-email');
    const [mail] = (await standin.mailbox(email)).filter((m) => m.kind === 'verify');
    assert(mail, 'a verification code was mailed');
    // One key press per box: within one action chain WebKitWebDriver drops the second of two equal
    // keys in a row. The page moves on as soon as the session counts the address as verified, and
    // the gates send a new account into the onboarding.
    for (const [index, digit] of [...mail.code].entries()) await type(`input[aria-label="Digit ${index + 1}"]`, digit);
    await signedInAs(mail.userId, '/onboarding/theme');
  } finally {
    await stopProgram();
  }
});
