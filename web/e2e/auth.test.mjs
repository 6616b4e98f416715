// The sign-in, registration, verification and recovery pages against the stand-in service.
import assert from 'node:assert/strict';
import { calls, eventually, pathOf, test } from './helpers.mjs';

const shellOpen = { 'plugin:shell|open': { value: null } };
const atPath = (page, path) => eventually(async () => pathOf(page) === path, `the path ${path}`);
const requests = async (standin, path) =>
  (await standin.log()).filter((e) => e.kind === 'request' && e.method !== 'OPTIONS' && e.path === path);
const text = (page, wanted) => page.getByText(wanted, { exact: true }).waitFor({ timeout: 15000 });
const storeSession = (page, entries) =>
  page.evaluate((pairs) => Object.entries(pairs).forEach(([k, v]) => sessionStorage.setItem(k, v)), entries);
const typeCode = (page, code) => page.getByLabel('Digit 1').pressSequentially(code);

async function submitAddress(page, address) {
  await page.getByPlaceholder('Enter your email').fill(address);
  await page.getByRole('button', { name: 'Continue with Email' }).click();
}

for (const road of [
  { name: 'a known address goes to the login', known: true, to: '/auth/login' },
  { name: 'a new address goes to the registration', known: false, to: '/auth/register' },
  { name: 'with the service down the address goes to the login', down: true, to: '/auth/login' },
]) {
  test(`address step: ${road.name}`, async ({ open, standin }) => {
    if (road.known) await standin.account({ email: 'known@example.com' });
    const page = await open('/auth/get-started');
    if (road.down) await page.route('**/auth/check-email', (route) => route.abort());
    await submitAddress(page, road.known ? 'known@example.com' : 'new@example.com');
    await atPath(page, road.to);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('auth_email')), road.known ? 'known@example.com' : 'new@example.com');
  });
}

test('login errors come through the table and the fallback', async ({ open, standin }) => {
  await standin.account({ email: 'ann@example.com', password: 'Right1pass' });
  await standin.setScenario({ '/auth/login': { attempts: [{}, { status: 500, body: { detail: 'Database on fire' } }] } });
  const page = await open('/auth/get-started');
  await submitAddress(page, 'ann@example.com');
  await atPath(page, '/auth/login');
  assert.equal(await page.getByTestId('login-email').textContent(), 'ann@example.com');
  const password = page.getByPlaceholder('Enter your password');
  const signIn = page.getByRole('button', { name: 'Sign In' });
  for (const shown of ['Invalid email or password', 'Invalid email or password']) {
    await password.fill('Wrong1pass');
    await signIn.click();
    await text(page, shown);
  }
  assert.equal((await requests(standin, '/auth/login')).length, 2);
  await password.fill('Right1pass');
  await signIn.click();
  await atPath(page, '/');
});

test('registration: rule check without a request, table and fallback errors, then the mailed code', async ({ open, standin }) => {
  await standin.account({ email: 'taken@example.com' });
  await standin.setScenario({ '/auth/register': { attempts: [{}, { status: 503, body: 'down' }] } });
  const page = await open('/auth/register');
  const email = page.getByLabel('Email');
  const password = page.getByPlaceholder('Create a strong password');
  const create = page.getByRole('button', { name: 'Create Account' });
  await email.fill('taken@example.com');
  // The strength meter's place is kept while the field is empty: the first key moves nothing.
  const top = async () => (await create.boundingBox()).y;
  const before = await top();
  await password.press('A');
  assert.equal(await top(), before, 'the button after the first key');
  await password.fill('Abcdefg');
  await create.click();
  await text(page, 'Password must be at least 8 characters');
  assert.equal(await page.locator('[data-lit]').count(), 1);
  assert.deepEqual(await requests(standin, '/auth/register'), []);
  await password.fill('Abcdefg1');
  for (const shown of ['This email is already registered.', 'Registration failed']) {
    await create.click();
    await text(page, shown);
  }
  await email.fill('fresh@example.com');
  await page.getByLabel('Name (optional)').fill('');
  await create.click();
  await atPath(page, '/auth/verify-email');
  const [registered] = (await requests(standin, '/auth/register')).slice(-1);
  assert.equal('name' in JSON.parse(registered.body), false);
  const [mail] = await eventually(async () => {
    const box = await standin.mailbox('fresh@example.com');
    return box.length > 0 && box;
  }, 'the mailed code');
  await typeCode(page, mail.code);
  // A verified session leaves at once, before the 1.5 s hand-over; a new account's onboarding follows.
  await atPath(page, '/onboarding/theme');
  assert.equal(await page.evaluate(() => sessionStorage.getItem('auth_email')), null);
});

test('a registration waiting for its code returns to the code page after a restart, and a verified one does not', async ({ open, standin }) => {
  const page = await open('/auth/register', { bridge: { responses: { auth_set_token: { value: null } } } });
  await page.getByLabel('Email').fill('later@example.com');
  await page.getByPlaceholder('Create a strong password').fill('Abcdefg1');
  await page.getByRole('button', { name: 'Create Account' }).click();
  await atPath(page, '/auth/verify-email');
  const restart = async () => {
    // A restart keeps the stored session but not what the sign-in pages handed one another.
    await page.evaluate(() => ['auth_email', 'email_send_failed'].forEach((key) => sessionStorage.removeItem(key)));
    await page.goto(new URL('/', page.url()).href);
  };

  await restart();
  await atPath(page, '/auth/verify-email');
  await text(page, 'later@example.com');
  const [mail] = await eventually(async () => {
    const box = await standin.mailbox('later@example.com');
    return box.length > 0 && box;
  }, 'the mailed code');
  await typeCode(page, mail.code);
  await atPath(page, '/onboarding/theme');
  assert.equal(await page.evaluate(() => window.__fakeBridge.stores()['.auth.dat']?.pendingVerification), undefined);

  await restart();
  await atPath(page, '/onboarding/theme');
});

test('the delivery warning shows once and is gone after a reload', async ({ open, standin }) => {
  await standin.account({ email: 'late@example.com', verified: false });
  const page = await open('/auth/get-started');
  await storeSession(page, { auth_email: 'late@example.com', email_send_failed: 'true' });
  await page.goto('/auth/verify-email');
  await text(page, 'Verification email could not be delivered');
  await page.reload();
  await text(page, 'Verify your email');
  assert.equal(await page.getByText('Verification email could not be delivered').count(), 0);
});

test('the resend countdown runs on the page clock, also after a refusal that carries a wait', async ({ open, standin }) => {
  await standin.account({ email: 'wait@example.com', verified: false });
  await standin.setScenario({
    '/auth/resend-verification': {
      attempts: [
        { status: 200, body: { success: true, can_resend_in: 30 } },
        { status: 200, body: { success: false, message: 'Too many requests', can_resend_in: 45 } },
        { status: 200, body: { success: true, can_resend_in: 0 } },
      ],
    },
  });
  const page = await open('/auth/get-started', { beforeLoad: (p) => p.clock.install() });
  await storeSession(page, { auth_email: 'wait@example.com' });
  await page.goto('/auth/verify-email');
  // The clock stands still from here and moves only a second at a time below. The page's animation
  // frames run on the installed clock, so clicks skip the stability wait.
  await page.getByRole('button', { name: 'Resend code' }).waitFor();
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 5000));
  const resendButton = page.getByRole('button', { name: 'Resend code' });
  const resend = { click: () => resendButton.dispatchEvent('click') };
  const countdown = page.getByTestId('resend-in');
  await resend.click();
  await text(page, 'Verification code sent!');
  assert.equal(await countdown.textContent(), 'Resend in 30s');
  // Each second's step is set once the one before has shown, so the clock goes a second at a time.
  const countDown = async (from) => {
    for (let left = from - 1; left > 0; left -= 1) {
      await page.clock.runFor(1000);
      await eventually(async () => (await countdown.textContent()) === `Resend in ${left}s`, `${left} s left`);
    }
    await page.clock.runFor(1000);
    await resendButton.waitFor();
  };
  await countDown(30);
  await resend.click();
  await text(page, 'Failed to resend code');
  assert.equal(await countdown.textContent(), 'Resend in 45s');
  await countDown(45);
  await resend.click();
  await eventually(async () => (await countdown.textContent()) === 'Resend in 60s', 'the 60 s default');
});

for (const failure of [
  { name: 'no answer at all keeps the form with its message', route: (r) => r.abort(), form: true },
  { name: 'a service refusal still shows the sent view', scenario: { status: 500, body: { detail: 'boom' } }, form: false },
]) {
  test(`forgot password: ${failure.name}`, async ({ open, standin }) => {
    if (failure.scenario) await standin.setScenario({ '/auth/forgot-password': { default: failure.scenario } });
    const page = await open('/auth/forgot-password');
    if (failure.route) await page.route('**/auth/forgot-password', failure.route);
    await page.getByLabel('Email').fill('who@example.com');
    await page.getByRole('button', { name: 'Send Reset Code' }).click();
    await text(page, failure.form ? 'Failed to send reset email' : 'Check your email');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('auth_email')), null);
  });
}

test('reset: mismatch first, a code refusal back to fresh boxes, a thrown refusal stays', async ({ open, standin }) => {
  await standin.account({ email: 'reset@example.com' });
  await standin.setScenario({
    '/auth/reset-password': { attempts: [{}, { status: 400, body: { detail: 'Invalid or expired reset code' } }, {}] },
  });
  const page = await open('/auth/forgot-password');
  await page.getByLabel('Email').fill('reset@example.com');
  await page.getByRole('button', { name: 'Send Reset Code' }).click();
  await page.getByRole('button', { name: 'Enter Reset Code' }).click();
  await atPath(page, '/auth/reset-password');
  const newPassword = page.getByPlaceholder('Enter new password');
  const confirm = page.getByPlaceholder('Confirm new password');
  const reset = page.getByRole('button', { name: 'Reset Password' });
  await typeCode(page, '000000');
  await newPassword.fill('short');
  await confirm.fill('other');
  await reset.click();
  await text(page, 'Passwords do not match');
  await confirm.fill('short');
  await reset.click();
  await text(page, 'Password must be at least 8 characters');
  assert.deepEqual(await requests(standin, '/auth/reset-password'), []);
  await newPassword.fill('Newpass12');
  await confirm.fill('Newpass12');
  await reset.click();
  await text(page, 'This reset code is invalid or has expired.');
  assert.equal(await page.getByLabel('Digit 1').inputValue(), '');
  await typeCode(page, '000000');
  await newPassword.fill('Newpass12');
  await confirm.fill('Newpass12');
  await reset.click();
  await text(page, 'This reset code is invalid or has expired.');
  assert.equal(await newPassword.count(), 1);
  // The real code, with the two refused attempts behind it.
  await page.getByRole('button', { name: 'Back' }).click();
  const [mail] = await standin.mailbox('reset@example.com');
  await typeCode(page, mail.code);
  await newPassword.fill('Newpass12');
  await confirm.fill('Newpass12');
  await reset.click();
  await text(page, 'Password reset successfully!');
  await atPath(page, '/auth/login');
  assert.equal(await page.getByTestId('login-email').textContent(), 'reset@example.com');
});

test('provider sign-in: the browser gets the address, the polls go out bare, completion signs in', async ({ open, standin }) => {
  const page = await open('/auth/get-started', { bridge: { responses: shellOpen } });
  assert.equal(await page.getByRole('button', { name: 'Continue with Apple' }).count(), 0);
  await page.getByRole('button', { name: 'Continue with Google' }).click();
  await text(page, 'Waiting for browser...');
  assert.equal(await page.getByRole('button', { name: 'Continue with Microsoft' }).isEnabled(), true);
  const opened = (await calls(page)).filter((c) => c.cmd === 'plugin:shell|open');
  assert.equal(opened.length, 1);
  const address = new URL(opened[0].args.path);
  assert.equal(`${address.origin}${address.pathname}`, `${standin.url}/auth/google/redirect`);
  const sessionId = address.searchParams.get('session_id');
  assert.match(sessionId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(address.searchParams.get('language'), 'en');
  const log = await standin.waitForLog((e) => e.kind === 'request' && e.path === '/auth/google/poll', { count: 2 });
  const polls = log.filter((e) => e.kind === 'request' && e.path === '/auth/google/poll');
  for (const poll of polls) {
    assert.equal(new URLSearchParams(poll.query).get('session_id'), sessionId);
    assert.equal(poll.authScheme, null);
    assert.equal('x-voxlane-client' in poll.headers, false);
  }
  assert.ok(polls[1].ms - polls[0].ms >= 1500, `polls ${polls[1].ms - polls[0].ms} ms apart`);
  await standin.oauth({ session_id: sessionId, status: 'complete', email: 'provider@example.com' });
  await atPath(page, '/');
  const me = await standin.waitForLog((e) => e.kind === 'request' && e.path === '/auth/me');
  assert.ok(me.some((e) => e.path === '/auth/me' && e.authScheme === 'Bearer'));
});

test('the callback page shows the error as text and leaves no history entry after a sign-in', async ({ open, standin }) => {
  const { access_token: access, refresh_token: refresh, expires_in: expires } = await standin.account({ email: 'cb@example.com' });
  const page = await open('/auth/get-started');
  const go = (query) =>
    page.evaluate((q) => {
      history.pushState(null, '', `/auth/google-callback?${q}`);
      dispatchEvent(new PopStateEvent('popstate'));
    }, new URLSearchParams(query).toString());
  await go({ error: '<b>Denied</b>' });
  await text(page, '<b>Denied</b>');
  await go({ access_token: access, refresh_token: refresh });
  await text(page, 'Invalid email or password');
  await page.getByRole('button', { name: 'Try again' }).click();
  await atPath(page, '/auth/get-started');
  await go({ access_token: access, refresh_token: refresh, expires_in: String(expires) });
  await atPath(page, '/');
  await page.goBack();
  await eventually(async () => pathOf(page) !== '/', 'a step back');
  assert.notEqual(pathOf(page), '/auth/google-callback');
});

test('the carousel shows only from 1024 px on', async ({ open }) => {
  const page = await open('/auth/get-started');
  const carousel = page.getByTestId('feature-carousel');
  for (const { width, shown } of [{ width: 1280, shown: 1 }, { width: 1000, shown: 0 }, { width: 1024, shown: 1 }]) {
    await page.setViewportSize({ width, height: 800 });
    await eventually(async () => (await carousel.count()) === shown, `the carousel at ${width} px`);
  }
  assert.equal(await carousel.getAttribute('data-slide'), 'dictation');
});
