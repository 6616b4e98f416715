// The experimental, vibe-coding and privacy settings pages: what they show from each store, what
// they write where, and "delete all" against the stand-in service.
import assert from 'node:assert/strict';
import { calls, eventually, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const settingsOf = (page) => page.evaluate(() => window.__fakeBridge.settings());
const localOf = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const writes = async (page) => (await calls(page)).filter((c) => c.cmd === 'db_set_setting');
const loaded = (page, name) => page.locator(`[data-page="${name}"]:not([data-loading])`).waitFor({ timeout: 15000 });
const switchNamed = (page, name) => page.getByRole('switch', { name });
const checked = async (locator) => (await locator.getAttribute('aria-checked')) === 'true';
const requests = async (standin, method, pattern) =>
  (await standin.log()).filter((e) => e.kind === 'request' && e.method === method && pattern.test(e.path));

test('experimental: all off and locked with nothing stored; master off turns every feature off in both stores', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, { settings: { experimental_settings: '{"quickInsert":false,"keepMe":7}' } });
  const page = await open('/settings/experimental', { bridge });
  await loaded(page, 'ExperimentalSettingsPage');
  const master = switchNamed(page, 'Enable experimental features');
  const quick = switchNamed(page, 'Quick Insert');
  assert.equal(await checked(master), false);
  for (const name of ['Command Mode', 'Advanced Vibe Coding', 'Quick Insert']) assert.equal(await switchNamed(page, name).isDisabled(), true);
  await page.getByText('Enable experimental features above to access beta options').waitFor();
  assert.deepEqual(await writes(page), []);

  await master.click();
  await quick.click();
  await master.click();
  await eventually(async () => (await writes(page)).length === 3, 'three writes');
  const stored = '{"betaFeaturesEnabled":false,"commandMode":false,"advancedVibeCoding":false,"quickInsert":false,"keepMe":7}';
  // The database copy is written without waiting for it, so its last answer may come a moment later.
  await eventually(async () => (await settingsOf(page)).experimental_settings === stored, 'the last database write');
  assert.equal(await localOf(page, 'experimental_settings'), stored);
  await master.click();
  assert.equal(await checked(quick), false);
});

test('experimental: a failing database read falls back to the local copy, a damaged one to the defaults', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, { responses: { db_get_setting: { error: 'Failed to acquire database lock: busy' } } });
  for (const [local, masterOn] of [['{"betaFeaturesEnabled":true}', true], ['{"betaFeatures', false]]) {
    const page = await open('/settings/experimental', {
      bridge,
      beforeLoad: (p) => p.addInitScript((text) => localStorage.setItem('experimental_settings', text), local),
    });
    await loaded(page, 'ExperimentalSettingsPage');
    assert.equal(await checked(switchNamed(page, 'Enable experimental features')), masterOn, local);
    assert.deepEqual(page.consoleLines.filter((l) => l.startsWith('pageerror')), []);
  }
});

test('vibe coding: defaults without a write, trimmed and unique additions, [] kept after a reload', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, { responses: { get_vibe_coding_enabled: { value: false } } });
  const page = await open('/settings/vibe-coding', { bridge });
  await loaded(page, 'VibeCodingSettingsPage');
  const chips = () => page.locator('[data-slot="excluded-paths"] li').evaluateAll((items) => items.map((i) => i.dataset.path));
  assert.equal(await checked(switchNamed(page, 'Code Context Awareness')), false);
  assert.deepEqual(await chips(), ['node_modules', '.git', 'dist', 'build', '__pycache__', '.venv']);
  assert.deepEqual(await writes(page), []);

  const field = page.getByPlaceholder('Add path (e.g., vendor, .cache)');
  await field.fill('   ');
  assert.equal(await page.getByRole('button', { name: 'Add directory' }).isDisabled(), true);
  await field.fill('  vendor  ');
  await field.press('Enter');
  await field.fill('node_modules');
  await page.getByRole('button', { name: 'Add directory' }).click();
  assert.equal(await field.inputValue(), '');
  await eventually(async () => (await writes(page)).length === 1, 'one write');
  assert.equal((await settingsOf(page)).vibe_coding_excluded_paths, '["node_modules",".git","dist","build","__pycache__",".venv","vendor"]');

  for (const path of await chips()) await page.getByRole('button', { name: `Remove ${path}` }).click();
  await eventually(async () => (await settingsOf(page)).vibe_coding_excluded_paths === '[]', 'the empty list stored');
  await page.reload();
  await loaded(page, 'VibeCodingSettingsPage');
  assert.deepEqual(await chips(), []);
});

test('vibe coding: a refused switch moves back; a failing read shows the switch on', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, {
    responses: { get_vibe_coding_enabled: { value: true }, set_vibe_coding_enabled: { error: 'Failed to save vibe coding setting: disk full', delayMs: 1500 } },
  });
  const page = await open('/settings/vibe-coding', { bridge });
  await loaded(page, 'VibeCodingSettingsPage');
  const toggle = switchNamed(page, 'Code Context Awareness');
  await toggle.click();
  // Moved at once, before the native side answers; back once it refuses.
  await eventually(async () => (await checked(toggle)) === false, 'the switch off');
  await eventually(async () => (await checked(toggle)) === true, 'the switch back on');
  assert.deepEqual((await calls(page)).filter((c) => c.cmd === 'set_vibe_coding_enabled').map((c) => c.args), [{ enabled: false }]);

  const failing = await signedIn(standin, { responses: { get_vibe_coding_enabled: { error: 'no flag' } } });
  const second = await open('/settings/vibe-coding', { bridge: failing.bridge });
  await loaded(second, 'VibeCodingSettingsPage');
  assert.equal(await checked(switchNamed(second, 'Code Context Awareness')), true);
});

test('privacy: defaults without writes, the per-user retention key, unknown fields kept', async ({ open, standin }) => {
  const { account, bridge } = await signedIn(standin, { settings: { privacy_settings: '' } });
  const page = await open('/settings/privacy', { bridge });
  await loaded(page, 'PrivacySettingsPage');
  const contribute = switchNamed(page, 'Help improve Voxlane');
  const audio = page.getByLabel('Audio Retention');
  const text = page.getByLabel('Text Retention');
  assert.equal(await checked(contribute), true);
  assert.equal(await audio.evaluate((s) => s.selectedOptions[0].textContent), '14 days');
  assert.equal(await text.evaluate((s) => s.selectedOptions[0].textContent), 'Never delete (default)');
  assert.equal(await audio.locator('option').count(), 11);
  assert.equal(await text.locator('option').count(), 14);
  await page.getByText('Your Data is Protected').waitFor();
  assert.deepEqual(await writes(page), []);
  assert.equal(await localOf(page, 'privacy_settings'), null);
  const readKeys = (await calls(page)).filter((c) => c.cmd === 'db_get_setting').map((c) => c.args.key);
  assert.ok(readKeys.includes(`retention_settings_${account.user.id}`), readKeys.join());

  await audio.selectOption('never');
  const key = `retention_settings_${account.user.id}`;
  await eventually(async () => (await settingsOf(page))[key], 'the retention record');
  assert.equal((await settingsOf(page))[key], '{"audio_retention":"never","text_retention":"never"}');
  assert.equal(await localOf(page, key), '{"audio_retention":"never","text_retention":"never"}');

  const kept = await signedIn(standin, { settings: { privacy_settings: '{"contributeTrainingData":false,"since":"2026"}' } });
  const second = await open('/settings/privacy', { bridge: kept.bridge });
  await loaded(second, 'PrivacySettingsPage');
  const off = switchNamed(second, 'Help improve Voxlane');
  assert.equal(await checked(off), false);
  await off.click();
  // Local storage first, so the next submission sees the change at once.
  assert.equal(await localOf(second, 'privacy_settings'), '{"contributeTrainingData":true,"since":"2026"}');
  await eventually(async () => (await settingsOf(second)).privacy_settings === '{"contributeTrainingData":true,"since":"2026"}', 'the database copy');
});

// Records on the stand-in for the signed-in user, pushed in one call.
async function seedService(standin, token, count) {
  const transcriptions = Array.from({ length: count }, (_, i) => ({
    id: `srv-${String(i).padStart(4, '0')}`, raw_text: `r${i}`, formatted_text: `T${i}.`,
    timestamp: new Date(Date.UTC(2026, 0, 1, 0, 0, i)).toISOString(), source: 'desktop',
  }));
  const res = await fetch(`${standin.url}/api/transcriptions/sync`, {
    method: 'POST', headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` }, body: JSON.stringify({ transcriptions }),
  });
  assert.equal(res.status, 200);
}

const localRow = (id, userId) => ({ id, user_id: userId, raw_text: 'x', formatted_text: 'X.', timestamp: '2026-01-01T00:00:00Z', duration_seconds: 1 });

test('delete all: two pages, a refused deletion, a failing storage call after one refresh; then again to the end', async ({ open, standin }) => {
  const { account, bridge } = await signedIn(standin);
  const userId = account.user.id;
  await seedService(standin, account.access_token, 502);
  await standin.setScenario({
    'DELETE /api/transcriptions/:id': { attempts: [{}, { status: 500, body: { detail: 'locked' } }] },
    'DELETE /storage/user/:id/all': {
      attempts: [{ status: 401, body: { detail: 'Invalid or expired token' } }, { status: 503, body: 'down' }],
    },
  });
  const page = await open('/settings/privacy', {
    bridge: { ...bridge, database: { transcriptions: { a: localRow('a', userId), b: localRow('b', 'someone-else') } } },
  });
  await loaded(page, 'PrivacySettingsPage');
  await page.getByRole('button', { name: 'Delete All' }).click();
  const dialog = page.getByRole('alertdialog');
  await dialog.getByText('Delete all your data?').waitFor();
  await dialog.getByRole('button', { name: 'Delete', exact: true }).click();

  const report = dialog.locator('[data-slot="delete-report"]');
  await report.waitFor({ timeout: 60000 });
  assert.deepEqual(await report.locator('li').allTextContents(), [
    '1 of 502 transcriptions could not be deleted from the server.',
    'Your audio recordings on the server could not be deleted.',
  ]);
  const lists = await requests(standin, 'GET', /^\/api\/transcriptions$/);
  assert.deepEqual(lists.map((r) => r.query), ['limit=500&offset=0', 'limit=500&offset=500']);
  assert.equal((await requests(standin, 'DELETE', /^\/api\/transcriptions\//)).length, 502);
  assert.equal((await requests(standin, 'POST', /^\/auth\/refresh$/)).length, 1);
  const storage = await requests(standin, 'DELETE', /^\/storage\/user\//);
  assert.deepEqual(storage.map((r) => [r.path, r.authScheme, r.headers['x-voxlane-client']]), [
    [`/storage/user/${encodeURIComponent(userId)}/all`, 'Bearer', undefined],
    [`/storage/user/${encodeURIComponent(userId)}/all`, 'Bearer', undefined],
  ]);
  assert.notEqual(storage[0].authTokenSha256, storage[1].authTokenSha256);
  assert.deepEqual((await standin.data(userId)).transcriptions.map((t) => t.id), ['srv-0500']); // newest first: the second listed
  assert.deepEqual(Object.keys((await page.evaluate(() => window.__fakeBridge.database())).transcriptions), ['b']);

  // The dialog stayed open; a second try finishes and closes it without a word.
  await dialog.getByRole('button', { name: 'Delete', exact: true }).click();
  await dialog.waitFor({ state: 'detached', timeout: 30000 });
  assert.deepEqual((await standin.data(userId)).transcriptions, []);
});

test('delete all: a failing local clear stops before the service and says so', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, { responses: { db_clear_transcriptions: { error: 'Failed to clear transcriptions: disk I/O error' } } });
  const page = await open('/settings/privacy', { bridge });
  await loaded(page, 'PrivacySettingsPage');
  await page.getByRole('button', { name: 'Delete All' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete', exact: true }).click();
  await page.locator('[data-failure="local"]').waitFor();
  assert.equal(
    await page.locator('[data-failure="local"]').textContent(),
    'The history on this device could not be deleted, so nothing was deleted on the server either.',
  );
  assert.deepEqual(await requests(standin, 'GET', /^\/api\/transcriptions/), []);
  assert.deepEqual(await requests(standin, 'DELETE', /./), []);
});
