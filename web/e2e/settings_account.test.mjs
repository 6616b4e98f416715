// The account settings page against the stand-in's "/auth" family: the name, the e-mail change with
// the mailed code, the password rules and the service's texts, the linked providers and signing out.
import assert from 'node:assert/strict';
import { calls, eventually, pathOf, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const PASSWORD = 'Passw0rd!';
const loaded = (page) => page.locator('[data-page="AccountSettingsPage"]').waitFor({ timeout: 15000 });
const requests = async (standin, path) =>
  (await standin.log()).filter((e) => e.kind === 'request' && e.method !== 'OPTIONS' && e.path === path);
const storedTokens = (page) => page.evaluate(() => window.__fakeBridge.stores()['.auth.dat']?.tokens);
const nativeTokens = async (page) => (await calls(page)).filter((c) => c.cmd === 'auth_set_token').map((c) => c.args.token);
const text = (page, wanted) => page.getByText(wanted, { exact: true }).waitFor({ timeout: 15000 });

async function signedOut(page) {
  await eventually(async () => pathOf(page) === '/auth/get-started', 'the sign-in start page');
  assert.equal(await storedTokens(page), undefined);
  assert.equal((await nativeTokens(page)).at(-1), null);
}

test('the name: blanks cannot be saved, a service text is shown as it is, a trimmed name is saved', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin);
  await standin.setScenario({ '/auth/profile': { attempts: [{ status: 500, body: { detail: 'Name <b>service</b> down' } }] } });
  const page = await open('/settings/account', { bridge });
  await loaded(page);
  const section = page.locator('[data-section="name"]');
  await section.getByRole('button', { name: 'Edit' }).click();
  const field = page.getByPlaceholder('Enter your name');
  await field.fill('   ');
  assert.equal(await section.getByRole('button', { name: 'Save' }).isDisabled(), true);
  await field.fill('  Ada King  ');
  await section.getByRole('button', { name: 'Save' }).click();
  // Shown as text: the markup of the service's answer stays visible characters.
  await text(page, 'Name <b>service</b> down');
  assert.equal(await field.inputValue(), '  Ada King  ');
  await section.getByRole('button', { name: 'Save' }).click();
  await eventually(async () => (await section.locator('[data-slot="name"]').textContent().catch(() => null)) === 'Ada King', 'the saved name');
  const bodies = (await requests(standin, '/auth/profile')).map((r) => JSON.parse(r.body));
  assert.deepEqual(bodies, [{ name: 'Ada King' }, { name: 'Ada King' }]);
});

test('the password: rules before the mismatch, nothing sent until both hold, service texts translated', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin);
  await standin.setScenario({ '/auth/change-password': { attempts: [{}, { status: 500, body: { detail: 'Something odd' } }] } });
  const page = await open('/settings/account', { bridge });
  await loaded(page);
  const current = page.getByPlaceholder('Enter current password');
  const next = page.getByPlaceholder('Enter new password');
  const confirm = page.getByPlaceholder('Confirm new password');
  const update = page.getByRole('button', { name: 'Update Password' });
  for (const [newPassword, confirmation, shown] of [
    ['abcdefgh', 'different1A', 'Password must contain at least one uppercase letter'],
    ['Abc1', 'Abc1', 'Password must be at least 8 characters'],
    ['Abcdefg1', 'Abcdefg2', 'Passwords do not match'],
  ]) {
    await current.fill(PASSWORD);
    await next.fill(newPassword);
    await confirm.fill(confirmation);
    await update.click();
    await text(page, shown);
  }
  assert.deepEqual(await requests(standin, '/auth/change-password'), []);

  await current.fill('Wrong0pass');
  await next.fill('Newpass12');
  await confirm.fill('Newpass12');
  await update.click();
  await text(page, 'The current password is incorrect.');
  assert.deepEqual([await current.inputValue(), await next.inputValue(), await confirm.inputValue()], ['Wrong0pass', 'Newpass12', 'Newpass12']);
  await update.click();
  await text(page, 'Failed to change password');

  await current.fill(PASSWORD);
  await update.click();
  await signedOut(page);
});

test('the e-mail change: a translated refusal, then the mailed code ends the session', async ({ open, standin }) => {
  await standin.account({ email: 'taken@example.com' });
  const { bridge } = await signedIn(standin, { email: 'ada@example.com' });
  const page = await open('/settings/account', { bridge });
  await loaded(page);
  const section = page.locator('[data-section="email"]');
  await section.getByRole('button', { name: 'Edit' }).click();
  const address = page.getByLabel('New email address');
  const password = page.getByPlaceholder('Enter your password');
  await address.fill('taken@example.com');
  await password.fill(PASSWORD);
  await page.getByRole('button', { name: 'Send verification' }).click();
  await text(page, 'This email address is already registered.');

  await address.fill('  ada.new@example.com ');
  await page.getByRole('button', { name: 'Send verification' }).click();
  await text(page, 'Code sent to   ada.new@example.com ');
  const [mail] = (await standin.mailbox('ada.new@example.com')).filter((m) => m.kind === 'email-change');
  const wrong = mail.code.slice(0, 5) + ((Number(mail.code[5]) + 1) % 10);
  await page.getByLabel('Digit 1').pressSequentially(wrong);
  await text(page, 'Invalid or expired verification code');
  // Changing one digit so that all six are filled again sends the new code.
  await page.getByLabel('Digit 6').fill(mail.code[5]);
  await signedOut(page);
  assert.deepEqual((await requests(standin, '/auth/request-email-change')).map((r) => JSON.parse(r.body)), [
    { new_email: 'taken@example.com', password: PASSWORD },
    { new_email: 'ada.new@example.com', password: PASSWORD },
  ]);
  assert.deepEqual((await requests(standin, '/auth/verify-email-change')).map((r) => JSON.parse(r.body).code), [wrong, mail.code]);
});

test('linked providers and an account without a password; Log out ends the session even when the call fails', async ({ open, standin }) => {
  const { account, bridge } = await signedIn(standin);
  const me = { ...account.user, has_password: false, linked_accounts: [{ provider: 'google' }, { provider: 'github' }] };
  await standin.setScenario({ '/auth/me': { default: { status: 200, body: me } }, '/auth/logout': { default: { status: 503, body: 'down' } } });
  const page = await open('/settings/account', { bridge });
  await loaded(page);
  await eventually(async () => (await page.locator('[data-provider="google"]').getAttribute('data-connected')) === 'true', 'Google connected');
  assert.deepEqual(
    await page.locator('[data-provider]').evaluateAll((rows) => rows.map((r) => [r.dataset.provider, r.dataset.connected])),
    [['google', 'true'], ['apple', 'false'], ['microsoft', 'false']],
  );
  assert.equal(await page.locator('[data-section="password"]').count(), 0);
  await page.getByRole('button', { name: 'Log out', exact: true }).click();
  await signedOut(page);
  assert.equal((await requests(standin, '/auth/logout')).length, 1);
});

test('Log out whose stored tokens cannot be removed says so', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, { responses: { 'plugin:store|delete': { error: 'Failed to delete store: disk full' } } });
  const page = await open('/settings/account', { bridge });
  await loaded(page);
  await page.getByRole('button', { name: 'Log out', exact: true }).click();
  await text(page, 'You are signed out, but the sign-in saved on this device could not be removed. It may sign you in again the next time Voxlane starts.');
});
