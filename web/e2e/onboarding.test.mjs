// The gates, the permission screens and the first onboarding steps against the fake bridge and the
// stand-in service.
import assert from 'node:assert/strict';
import { calls, eventually, pathOf, test } from './helpers.mjs';
import { granted, missing, signedIn } from './session.mjs';

const shown = (page, name) => page.locator(`[data-page="${name}"]`).waitFor({ state: 'attached', timeout: 15000 });
const atPath = (page, path) => eventually(async () => pathOf(page) === path, `the path ${path}`);
const progressAt = (page, value) =>
  eventually(async () => (await page.getByTestId('onboarding-progress').getAttribute('data-progress')) === value, `progress ${value}`);
const continueButton = (page) => page.getByRole('button', { name: 'Continue', exact: true });
const sent = async (standin, path) =>
  (await standin.log())
    .filter((e) => e.kind === 'request' && e.method !== 'OPTIONS' && e.path === path)
    .map((e) => (e.body === undefined ? undefined : JSON.parse(e.body)));
const commands = async (page) => (await calls(page)).map((c) => c.cmd);

// `names` appear in this order among the calls (others may come between).
function assertInOrder(seen, names) {
  let from = 0;
  for (const name of names) {
    const at = seen.indexOf(name, from);
    assert.ok(at >= 0, `${name} after position ${from} in ${JSON.stringify(seen)}`);
    from = at + 1;
  }
}

// Each starts on a page that the gates leave it on (the success page reports the last step, so a
// user amid the onboarding starts on the setup page).
for (const { name, onboarded, start, startPage, from, to } of [
  { name: 'a signed-out user', onboarded: null, start: '/onboarding/success', startPage: 'OnboardingSuccessPage', from: '/settings/general', to: '/auth/get-started' },
  { name: 'a user amid the onboarding', onboarded: false, start: '/onboarding/setup', startPage: 'OnboardingSetupPage', from: '/settings/general', to: '/onboarding/theme' },
  { name: 'an onboarded user', onboarded: true, start: '/onboarding/success', startPage: 'OnboardingSuccessPage', from: '/onboarding/privacy', to: '/' },
]) {
  test(`the gates send ${name} from ${from} to ${to}, replacing the history entry`, async ({ open, standin }) => {
    const bridge = onboarded === null ? {} : (await signedIn(standin, { onboarded })).bridge;
    const page = await open(start, { bridge });
    await shown(page, startPage);
    await page.goto(from);
    await atPath(page, to);
    await page.goBack();
    await atPath(page, start);
  });
}

test('with the microphone missing every application route shows the permissions page; Allow brings the page back', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, { permissions: missing });
  const app = await open('/', { bridge });
  for (const route of ['/', '/teams/create', '/invitations/abc', '/help', '/settings/general']) {
    await app.goto(route);
    await shown(app, 'PermissionsPage');
    assert.equal(pathOf(app), route);
    assert.equal(await app.locator('[data-layout="AppLayout"]').count(), 0);
  }
  await app.getByText('Voxlane needs a few permissions to work properly on your computer.').waitFor();
  assert.equal(await app.getByTestId('permission-accessibility').count(), 0);
  const before = (await commands(app)).length;
  await app.evaluate((answer) => window.__fakeBridge.script('check_permissions', { value: answer }), granted);
  await app.getByRole('button', { name: 'Allow' }).click();
  await shown(app, 'GeneralSettingsPage');
  assert.equal(pathOf(app), '/settings/general');
  const after = (await commands(app)).slice(before);
  assertInOrder(after, [
    'request_microphone_permission',
    'check_permissions',
    'warmup_after_permissions',
    'restart_keyboard_capture',
    'check_permissions',
    'initialize_keyboard_capture',
  ]);
  assert.equal(after.includes('request_permissions'), false);
  assert.equal(app.consoleLines.filter((line) => line.includes('Failed to reinitialize')).length, 0);
});

test('the road through theme, survey, privacy and permissions reaches the setup', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, { email: 'road@example.com', onboarded: false });
  const page = await open('/', { bridge });
  await atPath(page, '/onboarding/theme');
  await progressAt(page, '20');
  await page.getByRole('button', { name: /^Dark/ }).click();
  await eventually(() => page.evaluate(() => document.documentElement.classList.contains('dark')), 'the dark theme');
  await continueButton(page).click();

  await atPath(page, '/onboarding/survey');
  await progressAt(page, '40');
  await page.getByRole('button', { name: 'Social media' }).click();
  // The network's own Other, the last chip.
  await page.getByRole('button', { name: 'Other', exact: true }).last().click();
  await page.getByPlaceholder('Please specify...').fill('   ');
  assert.equal(await continueButton(page).isDisabled(), true);
  await page.getByPlaceholder('Please specify...').fill(' Mastodon ');
  await continueButton(page).click();
  await page.getByRole('button', { name: 'Developer' }).click();
  await continueButton(page).click();
  await page.getByRole('button', { name: 'Drafting emails' }).click();
  await page.getByRole('button', { name: 'Something else' }).click();
  await page.getByPlaceholder('Please specify...').fill('Terminal');
  // Back to the profession and forward again keeps the picked apps.
  await page.getByRole('button', { name: 'Back' }).click();
  await continueButton(page).click();
  assert.equal(await page.getByPlaceholder('Please specify...').inputValue(), 'Terminal');
  await continueButton(page).click();

  await atPath(page, '/onboarding/privacy');
  await progressAt(page, '60');
  await page.getByRole('button', { name: /^Privacy Mode/ }).click();
  await continueButton(page).click();

  await atPath(page, '/onboarding/permissions');
  await progressAt(page, '60');
  await page.getByText('we value your privacy').waitFor();
  await eventually(async () => !(await continueButton(page).isDisabled()), 'an enabled Continue');
  await continueButton(page).click();
  await atPath(page, '/onboarding/setup');
  await shown(page, 'OnboardingSetupPage');

  assert.deepEqual(await sent(standin, '/api/onboarding/survey'), [
    { discovery_source: 'socialMedia', discovery_source_detail: ' Mastodon ', profession: 'developer', typing_apps: ['email', 'Terminal'] },
  ]);
  assert.deepEqual(await sent(standin, '/api/onboarding/privacy-consent'), [{ training_data_consent: false }]);
  assertInOrder(await commands(page), ['warmup_after_permissions', 'initialize_keyboard_capture']);
  assert.equal(JSON.parse((await page.evaluate(() => window.__fakeBridge.settings())).app_settings).ui.theme, 'dark');
});

for (const { choice, consent } of [{ choice: null, consent: true }, { choice: /^Privacy Mode/, consent: false }]) {
  test(`the privacy step stores contributeTrainingData ${consent} in both stores and sends it`, async ({ open, standin }) => {
    const { bridge } = await signedIn(standin, { onboarded: false });
    const page = await open('/onboarding/privacy', { bridge });
    if (choice) await page.getByRole('button', { name: choice }).click();
    await continueButton(page).click();
    await atPath(page, '/onboarding/permissions');
    const record = JSON.stringify({ contributeTrainingData: consent });
    assert.equal(await page.evaluate(() => localStorage.getItem('privacy_settings')), record);
    await eventually(async () => (await page.evaluate(() => window.__fakeBridge.settings())).privacy_settings === record, 'the stored row');
    assert.deepEqual(await sent(standin, '/api/onboarding/privacy-consent'), [{ training_data_consent: consent }]);
  });
}

test('an unreadable onboarding status shows the retry screen, never the onboarding; Retry recovers', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin);
  await standin.setScenario({ '/api/onboarding/status': { default: { close: 'reset' } } });
  const page = await open('/settings/general', { bridge, beforeLoad: (p) => p.clock.install() });
  const unknown = page.getByTestId('status-unknown');
  await unknown.waitFor();
  assert.equal(pathOf(page), '/settings/general');
  // The screen also reads again by itself after a pause. The clock stands still from here, so the read
  // that recovers is the one Retry starts; the page's animation frames run on that clock, so the click
  // skips the stability wait.
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  await standin.setScenario({});
  await page.getByRole('button', { name: 'Retry', exact: true }).dispatchEvent('click');
  await unknown.waitFor({ state: 'detached', timeout: 15000 });
  await page.clock.resume();
  await shown(page, 'GeneralSettingsPage');
  assert.equal(pathOf(page), '/settings/general');
});
