// The main window's community requests on the real program, against the stand-in service on
// 127.0.0.1: the webview's CORS preflight from the app origin, then the profile request with the
// session's bearer token and the client identification; the trophy files from the embedded table;
// ranking pictures only from the service; the join's picture reduced by the webview's own encoder.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';
import { tokenDigest } from '../../service/lib/token.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-community-'));
let s;
const { waitFor } = pageWaits(() => s);
let standin;
let account;

const PROFILE = '/api/community/profile';

export async function before() {
  standin = await launchStandin({ args: ['--port', process.env.VOXLANE_STANDIN_PORT] });
  account = await standin.account({ email: 'ada@example.com', name: 'Ada' });
  const joined = await fetch(`${standin.url}/api/community/join`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${account.access_token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'ada_w' }),
  });
  assertEqual(joined.status, 200);
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
  });
  await s.switchTo('main');
}


async function signIn(tokens) {
  await s.call('plugin:store|load', { path: '.auth.dat' });
  await s.call('plugin:store|set', { path: '.auth.dat', key: 'tokens', value: {
    accessToken: tokens.access_token, refreshToken: tokens.refresh_token, expiresAt: Date.now() + 3_600_000 } });
  await s.call('plugin:store|save', { path: '.auth.dat' });
}

async function openCommunity() {
  await s.navigate('app://localhost/community');
}

// A JPEG's frame size from its start-of-frame segment: [width, height].
function jpegSize(bytes) {
  for (let at = 2; at + 9 < bytes.length; ) {
    if (bytes[at] !== 0xff) return null;
    const marker = bytes[at + 1];
    const length = bytes.readUInt16BE(at + 2);
    if (marker >= 0xc0 && marker <= 0xc3) return [bytes.readUInt16BE(at + 7), bytes.readUInt16BE(at + 5)];
    at += 2 + length;
  }
  return null;
}

// One opaque pixel.
const PIXEL_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');

export async function after() {
  await s?.close();
  await standin?.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test('the profile request passes the preflight from app://localhost with the token and the client header', async () => {
  await s.call('plugin:store|load', { path: '.auth.dat' });
  await s.call('plugin:store|set', { path: '.auth.dat', key: 'tokens', value: {
    accessToken: account.access_token, refreshToken: account.refresh_token, expiresAt: Date.now() + 3_600_000 } });
  await s.call('plugin:store|save', { path: '.auth.dat' });
  await s.navigate();

  await standin.waitForLog((e) => e.kind === 'request' && e.path === PROFILE && e.method === 'GET', { timeoutMs: 30000 });
  const log = await standin.log();
  // Each request's answer is the next response on its connection.
  const answerTo = (request) => log.slice(log.indexOf(request) + 1).find((e) => e.kind === 'response' && e.conn === request.conn);
  const profileRequests = log.filter((e) => e.kind === 'request' && e.path === PROFILE);

  const preflight = profileRequests.find((e) => e.method === 'OPTIONS');
  assert(preflight, `a preflight for the profile: ${JSON.stringify(profileRequests.map((e) => e.method))}`);
  assertEqual(preflight.headers.origin, 'app://localhost');
  assertEqual(preflight.headers['access-control-request-method'], 'GET');
  const asked = preflight.headers['access-control-request-headers'].split(',').map((h) => h.trim().toLowerCase()).sort();
  assertEqual(asked, ['authorization', 'content-type', 'x-voxlane-client']);
  assert(answerTo(preflight)?.status < 300, `the preflight is allowed: ${JSON.stringify(answerTo(preflight))}`);

  const get = profileRequests.find((e) => e.method === 'GET');
  assert(log.indexOf(preflight) < log.indexOf(get), 'the preflight comes first');
  assertEqual(get.headers.origin, 'app://localhost');
  assertEqual([get.authScheme, get.authTokenSha256 === tokenDigest(account.access_token)], ['Bearer', true]);
  const client = Object.fromEntries(get.headers['x-voxlane-client'].split(';').map((pair) => pair.trim().split('=')));
  assertEqual(client, { platform: 'desktop', channel: 'dmg', version: client.version, os: 'linux' });
  assertEqual(answerTo(get)?.status, 200);
});

test('the four trophy animations load from the embedded table', async () => {
  const files = await s.browser.executeAsync((done) => {
    Promise.all(['platinum', 'gold', 'silver', 'bronze'].map(async (tier) => {
      const response = await fetch(`/animations/trophy-${tier}.json`);
      const animation = await response.json();
      return [tier, response.status, animation.w, animation.h, animation.fr, animation.op];
    })).then(done, (failure) => done(String(failure)));
  });
  assertEqual(files, [
    ['platinum', 200, 512, 512, 30, 150], ['gold', 200, 512, 512, 30, 150],
    ['silver', 200, 512, 512, 30, 150], ['bronze', 200, 512, 512, 30, 150],
  ]);
});

test('a ranking picture from the stand-in draws; one on another loopback port is never requested', async () => {
  const hits = [];
  const foreign = http.createServer((req, res) => {
    hits.push(req.url);
    res.writeHead(200, { 'content-type': 'image/png' });
    res.end(PIXEL_PNG);
  });
  await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  try {
    const form = new FormData();
    form.append('file', new Blob([PIXEL_PNG], { type: 'image/png' }), 'profile.jpg');
    const upload = await fetch(`${standin.url}/api/community/upload-image`, {
      method: 'POST', headers: { Authorization: `Bearer ${account.access_token}` }, body: form,
    });
    const { image_url } = await upload.json();
    const entry = (position, username, image) => ({ id: `e${position}`, position, username, image, total_words: 10, avg_wpm: 5, liked_by_user: false, likes_received: 0 });
    await standin.setScenario({ 'GET /api/community/rankings': { default: { status: 200, body: {
      rankings: [entry(5, 'outside', `http://127.0.0.1:${foreign.address().port}/tracker.png`), entry(6, 'inside', image_url)],
      user_position: null,
    } } } });
    await openCommunity();
    await waitFor(() => s.execute(() => {
      const image = document.querySelector('[data-ranking-row="e6"] img');
      return Boolean(image && image.complete && image.naturalWidth === 1);
    }), 'the stand-in picture drawn');
    assertEqual(await s.execute(() => document.querySelector('[data-ranking-row="e5"] [data-entry-picture]')?.dataset.entryPicture), 'none');
    assertEqual(hits, []);
  } finally {
    await standin.setScenario({});
    await new Promise((resolve) => foreign.close(resolve));
  }
});

test('the join flow turns a large picture into a 400 by 400 JPEG with the webview\'s encoder', async () => {
  const newcomer = await standin.account({ email: 'bo@example.com', name: 'Bo' });
  await signIn(newcomer);
  await openCommunity();
  const clickText = async (text) => {
    const button = await s.browser.$(`button=${text}`);
    await button.waitForClickable({ timeout: 30000 });
    await button.click();
  };
  await clickText('Join Community');
  const field = await s.browser.$('#community-username');
  await field.waitForExist({ timeout: 30000 });
  await field.setValue('bo_w');
  await waitFor(async () => (await s.execute(() => document.querySelector('[data-slot="name-message"]')?.textContent)) === 'Username is available!', 'the free name');
  await clickText('Next');
  await (await s.browser.$('[data-photo-input]')).waitForExist({ timeout: 30000 });
  // A 3000 by 2000 picture drawn in the page, handed to the chooser as the user would.
  const handed = await s.browser.executeAsync((done) => {
    const canvas = document.createElement('canvas');
    canvas.width = 3000;
    canvas.height = 2000;
    const context = canvas.getContext('2d');
    for (let i = 0; i < 300; i++) {
      context.fillStyle = `hsl(${(i * 37) % 360}, 70%, 50%)`;
      context.fillRect((i * 97) % 3000, (i * 53) % 2000, 120, 90);
    }
    canvas.toBlob((blob) => {
      const input = document.querySelector('[data-photo-input]');
      const files = new DataTransfer();
      files.items.add(new File([blob], 'photo.png', { type: 'image/png' }));
      input.files = files.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
      done(blob.size);
    }, 'image/png');
  });
  assert(handed > 0, 'a picture was drawn');
  await waitFor(() => s.execute(() => [...document.querySelectorAll('button')].some((b) => b.textContent === 'Change photo')), 'the uploaded picture', 60000);
  assertEqual(await s.execute(() => document.querySelector('[data-photo-error]')?.textContent ?? null), null);
  const stored = Buffer.from(await (await fetch(`${standin.url}/storage/community/${newcomer.user.id}.jpg`)).arrayBuffer());
  assertEqual([...stored.subarray(0, 3)], [0xff, 0xd8, 0xff]);
  assertEqual(jpegSize(stored), [400, 400]);
});
