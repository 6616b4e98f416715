// The community page in Chromium behind the real gates: the session and community providers against
// the stand-in, the presentation and the join with its name check and picture, the rankings with
// likes and the pinned own row, and pictures only from the service's own origin.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { eventually, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const requestsTo = (log, method, prefix) => log.filter((e) => e.kind === 'request' && e.method === method && e.path.startsWith(prefix));

async function joinAs(standin, account, username) {
  const response = await fetch(`${standin.url}/api/community/join`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${account.access_token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ username }),
  });
  assert.equal(response.status, 200);
  return (await response.json()).profile;
}

// Counts what reaches a second loopback server, which stands for any origin but the service's.
async function foreignOrigin() {
  const hits = [];
  const server = createServer((req, res) => {
    hits.push(req.url);
    res.writeHead(200, { 'content-type': 'image/png' });
    res.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, hits, close: () => new Promise((r) => server.close(r)) };
}

// Confetti bursts from now on, by particle count (the page's shared confetti instance).
const countBursts = (page) =>
  page.evaluate(async () => {
    const { celebration } = await import('/pages/teams/celebration.ts');
    celebration.fire = async (options) => void (window.__bursts ??= []).push(options.particleCount);
  });

// A picture drawn in the page, as the file chooser would hand it over.
const drawnPicture = (page, width, height, type = 'image/png') =>
  page.evaluate(
    async ([w, h, t]) => {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      const context = canvas.getContext('2d');
      for (let i = 0; i < 400; i++) {
        context.fillStyle = `hsl(${(i * 37) % 360}, 70%, ${30 + (i % 40)}%)`;
        context.fillRect((i * 97) % w, (i * 53) % h, 40 + (i % 90), 30 + (i % 70));
      }
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, t));
      return [...new Uint8Array(await blob.arrayBuffer())];
    },
    [width, height, type],
  );

test('a non-member joins: presentation, one check per name, a reduced picture uploaded first, the welcome', async ({ open, standin }) => {
  const other = await signedIn(standin, { email: 'taken@example.com' });
  await joinAs(standin, other.account, 'taken_name');
  const { bridge, account } = await signedIn(standin);
  const page = await open('/community', { bridge });
  await page.getByRole('heading', { name: 'Join the Community' }).waitFor();
  for (const text of ['Climb the Rankings', 'Earn Your Trophy', 'Give & Receive Likes']) await page.getByText(text, { exact: true }).waitFor();
  // The wide window's panel plays the gold trophy.
  await page.locator('[data-community-info-panel] [data-loaded="/animations/trophy-gold.json"] svg').waitFor();
  await page.getByRole('button', { name: 'Join Community' }).click();

  const field = page.getByLabel('Choose a username');
  const message = page.locator('[data-slot="name-message"]');
  const next = page.getByRole('button', { name: 'Next' });
  await field.fill('ab');
  await eventually(async () => (await message.textContent()) === '3-30 characters, letters, numbers, and underscores only', 'the invalid text');
  await field.fill('taken_name');
  await eventually(async () => (await message.textContent()) === 'This username is already taken', 'the taken text');
  assert.equal(await next.isDisabled(), true);
  // Typed key by key: a single check of the trimmed name once the typing rests.
  await field.fill('');
  await field.pressSequentially(' ada_w ', { delay: 30 });
  await eventually(async () => (await message.textContent()) === 'Username is available!', 'the available text');
  const checks = requestsTo(await standin.log(), 'GET', '/api/community/check-username/').map((e) => e.path);
  assert.deepEqual(checks, ['/api/community/check-username/taken_name', '/api/community/check-username/ada_w']);
  await next.click();

  // A GIF is refused at once; a large photograph is cut to its middle square and uploaded.
  const chooser = page.locator('[data-photo-input]');
  await chooser.setInputFiles({ name: 'a.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') });
  await page.getByText('Only JPEG, PNG, and WebP images are allowed').waitFor();
  const photo = Buffer.from(await drawnPicture(page, 3000, 2000));
  await chooser.setInputFiles({ name: 'photo.png', mimeType: 'image/png', buffer: photo });
  await page.getByRole('button', { name: 'Change photo' }).waitFor();
  assert.equal(await page.locator('[data-photo-error]').count(), 0);
  const stored = await fetch(`${standin.url}/storage/community/${account.user.id}.jpg`);
  const jpeg = Buffer.from(await stored.arrayBuffer());
  assert.deepEqual([...jpeg.subarray(0, 3)], [0xff, 0xd8, 0xff]);
  assert.ok(jpeg.length <= 200 * 1024 || jpeg.length < photo.length, `a reduced picture (${jpeg.length} bytes)`);
  const size = await page.evaluate(async (bytes) => {
    const image = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/jpeg' }));
    return [image.width, image.height];
  }, [...jpeg]);
  assert.deepEqual(size, [400, 400]);

  await countBursts(page);
  await page.getByRole('button', { name: 'Join Community' }).click();
  await page.getByRole('heading', { name: 'Welcome to the Community!' }).waitFor();
  await page.locator('[data-community-welcome] [data-loaded="/animations/trophy-gold.json"] svg').waitFor();
  await eventually(async () => JSON.stringify(await page.evaluate(() => window.__bursts)) === '[100,100,150]', 'one confetti volley');
  const log = await standin.log();
  const joins = requestsTo(log, 'POST', '/api/community/join');
  // The first join is the other account's, made by the test.
  assert.deepEqual(joins.map((e) => JSON.parse(e.body)), [{ username: 'taken_name' }, { username: 'ada_w' }]);
  assert.ok(log.indexOf(requestsTo(log, 'POST', '/api/community/upload-image')[0]) < log.indexOf(joins[1]), 'the upload before the join');

  await page.getByRole('button', { name: 'View Rankings' }).click();
  await page.getByRole('heading', { name: 'Community Rankings' }).waitFor();
  // The badge follows the membership; the own picture comes from the stand-in.
  await page.locator('[data-community-badge="member"]').waitFor();
  await eventually(async () => (await page.locator('[data-entry-picture="image"]').count()) > 0, 'the own picture');
  assert.equal(await page.evaluate(() => window.__bursts.length), 3);
}, { development: true });

test('the join shows the service refusal and keeps the name', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin);
  await standin.setScenario({ 'POST /api/community/join': { default: { status: 409, body: { detail: 'Username already taken' } } } });
  const page = await open('/community', { bridge });
  await page.getByRole('button', { name: 'Join Community' }).click();
  await page.getByLabel('Choose a username').fill('ada_w');
  await page.getByRole('button', { name: 'Next' }).click();
  await page.getByRole('button', { name: 'Skip for now' }).click();
  await page.getByText('API Error 409: Username already taken').waitFor();
  assert.equal(await page.getByRole('button', { name: 'Skip for now' }).isDisabled(), false);
});

const entry = (position, username, extra = {}) => ({
  id: `e${position}`, position, username, total_words: 1000 * (50 - position), avg_wpm: 80.6, liked_by_user: false, likes_received: position, ...extra,
});

test('rankings: podium gaps, markup names as text, foreign pictures never requested, likes, the pinned own row', async ({ open, standin }) => {
  const foreign = await foreignOrigin();
  try {
    const { bridge, account } = await signedIn(standin);
    const own = await joinAs(standin, account, 'ada_w');
    const list = [
      entry(1, '<img src=x onerror="window.__owned=1">', { image: `${foreign.url}/tracker.png` }),
      entry(2, 'second', { image: '/storage/community/none.jpg' }),
      entry(4, 'fourth'),
      ...Array.from({ length: 30 }, (_, i) => entry(5 + i, `row_${5 + i}`)),
    ];
    const userEntry = { ...entry(40, 'ada_w'), id: own.id };
    await standin.setScenario({
      'GET /api/community/rankings': { default: { status: 200, body: { rankings: list, user_position: 40, user_entry: userEntry } } },
      'POST /api/community/like/:entryId': { default: { status: 200, body: { liked: true, total_likes: 42 } } },
    });
    const requested = [];
    const page = await open('/community', { bridge, beforeLoad: (p) => p.on('request', (r) => requested.push(r.url())) });
    await page.getByRole('heading', { name: 'Community Rankings' }).waitFor();

    const top = page.locator('[data-top-rank="e1"]');
    assert.equal(await top.locator('[data-entry-name]').textContent(), '<img src=x onerror="window.__owned=1">');
    assert.equal(await top.locator('[data-entry-picture]').getAttribute('data-entry-picture'), 'none');
    assert.deepEqual(await page.locator('[data-podium-column]').evaluateAll((columns) => columns.map((c) => [c.dataset.podiumColumn, c.children.length])), [
      ['silver', 0], ['gold', 1], ['bronze', 1],
    ]);
    assert.equal(await page.locator('[data-ranking-row]:not([data-pinned-own-row] *)').count(), 31);
    assert.equal(await page.locator('[data-own] [data-like-button]').count(), 0);
    assert.equal(await page.locator('[data-entry-words]').first().textContent(), '49,000 words');
    // The missing picture on the service falls back to the icon.
    await eventually(async () => (await page.locator('[data-podium-entry="e2"] [data-entry-picture]').getAttribute('data-entry-picture')) === 'none', 'the icon after a failed load');

    // At the top the own row (after the list) is out of view: its copy is pinned; at the end it is not.
    await page.locator('[data-pinned-own-row]').waitFor();
    await page.locator('[data-own]:not([data-pinned-own-row] *)').last().scrollIntoViewIfNeeded();
    await eventually(async () => (await page.locator('[data-pinned-own-row]').count()) === 0, 'the pinned copy gone');

    // A like pops, sends hearts up and takes the count from the answer; the hearts leave.
    const button = page.locator('[data-like-button="e5"]');
    await button.scrollIntoViewIfNeeded();
    await page.evaluate(() => {
      window.__motions = [];
      document.addEventListener('animationstart', (event) => window.__motions.push(event.animationName));
    });
    await button.click();
    await eventually(async () => (await page.locator('[data-floating-heart]').count()) >= 6, 'the hearts');
    const motions = await page.evaluate(() => window.__motions);
    assert.ok(['community-like-pop', 'community-like-splash', 'community-heart-float'].every((name) => motions.includes(name)), motions.join());
    await eventually(async () => (await button.locator('[data-like-count]').textContent()) === '42', 'the answered count');
    assert.equal(await button.getAttribute('data-liked'), 'true');
    await eventually(async () => (await page.locator('[data-floating-heart], [data-hearts-layer]').count()) === 0, 'the hearts gone', 5000);
    // An unlike runs without any motion.
    await standin.setScenario({ 'POST /api/community/like/:entryId': { default: { status: 200, body: { liked: false, total_likes: 41 } } } });
    await button.click();
    await eventually(async () => (await button.locator('[data-like-count]').textContent()) === '41', 'the unliked count');
    assert.equal(await page.locator('[data-floating-heart]').count(), 0);
    assert.equal((await page.evaluate(() => window.__motions)).filter((name) => name === 'community-like-pop').length, 1);
    assert.equal(requestsTo(await standin.log(), 'POST', '/api/community/like/e5').length, 2);

    assert.deepEqual(foreign.hits, []);
    assert.equal(requested.filter((url) => url.startsWith(foreign.url)).length, 0);
    assert.ok(requested.some((url) => url === `${standin.url}/storage/community/none.jpg`), 'the service picture was asked for');
    assert.equal(await page.evaluate(() => window.__owned), undefined);
  } finally {
    await foreign.close();
  }
});

test('the four trophy animations play in the page\'s player in their colours', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin);
  const page = await open('/community', { bridge });
  await page.getByRole('heading', { name: 'Join the Community' }).waitFor();
  const played = await page.evaluate(async () => {
    const { playTrophy } = await import('/pages/community/trophyPlayer.ts');
    const results = [];
    for (const tier of ['platinum', 'gold', 'silver', 'bronze']) {
      const box = document.createElement('div');
      box.style.cssText = 'position:fixed;left:0;top:0;z-index:99999;width:256px;height:256px;background:#fff';
      box.dataset.trophyCheck = tier;
      document.body.append(box);
      const data = await (await fetch(`/animations/trophy-${tier}.json`)).json();
      const animation = await playTrophy(box, data, false);
      await new Promise((resolve) => (animation.isLoaded ? resolve() : animation.addEventListener('DOMLoaded', resolve)));
      animation.goToAndStop(75, true);
      const svg = box.querySelector('svg');
      results.push({
        tier,
        frames: animation.totalFrames,
        rate: animation.frameRate,
        viewBox: svg?.getAttribute('viewBox'),
        fills: [...new Set([...box.querySelectorAll('path')].map((p) => p.getAttribute('fill')).filter(Boolean))],
      });
    }
    return results;
  });
  // The tiers' face colours, each channel within one step of the player's rounding.
  const faces = { platinum: [153, 161, 175], gold: [255, 185, 0], silver: [144, 161, 185], bronze: [255, 137, 4] };
  const near = (fill, rgb) => (fill.match(/\d+/g) ?? []).every((channel, i) => Math.abs(Number(channel) - rgb[i]) <= 1);
  for (const result of played) {
    assert.deepEqual([result.frames, result.rate, result.viewBox], [150, 30, '0 0 512 512'], result.tier);
    assert.ok(result.fills.some((fill) => near(fill, faces[result.tier])), `${result.tier}: ${result.fills.join(' ')}`);
  }
  // (The non-member's profile answer, a 404, is the only failed load.)
  assert.deepEqual(page.consoleLines.filter((line) => /^pageerror|^error: (?!Failed to load resource)/.test(line)), []);
}, { development: true });
