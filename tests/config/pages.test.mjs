// The real program's pages, served from the embedded table with their security policy.
import { startSession } from '../e2e/lib/driver.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { serviceUrls } from '../../web/api/serviceUrls.mjs';

let s;

export async function before() {
  // The pages must keep to the built-in service whatever the native side is pointed at.
  s = await startSession({ program: process.env.VOXLANE_BIN, env: { VOXLANE_API_URL: 'https://127.0.0.1:9' } });
  await s.switchTo('main');
}

export async function after() {
  await s?.close();
}

// A same-origin fetch from the page: status, policy header, content type and the body.
function fetchFromPage(path) {
  return s.browser.executeAsync((p, done) => {
    fetch(p).then(
      (r) => r.text().then((body) => done({ status: r.status, csp: r.headers.get('content-security-policy'), type: r.headers.get('content-type'), body })),
      (e) => done({ status: 0, body: String(e) }),
    );
  }, path);
}

const directive = (policy, name) =>
  policy
    .split('; ')
    .map((d) => d.split(' '))
    .find((words) => words[0] === name)
    ?.slice(1);

test('the main window shows the entry page from the embedded table', async () => {
  assertEqual(await s.browser.getTitle(), 'Voxlane - Voice Dictation');
  // The frame's router takes the entry address for an unknown path and, nobody being signed in, the
  // gates settle on the sign-in page.
  await s.browser.$('input[placeholder="Enter your email"]').waitForExist({ timeout: 30000 });
  assertEqual(await s.browser.getUrl(), 'app://localhost/auth/get-started');
});

test('HTML responses carry the policy with the build hashes; scripts carry none', async () => {
  const page = await fetchFromPage('/index.html');
  assertEqual(page.status, 200);
  assert(page.type.startsWith('text/html'), page.type);
  const scripts = directive(page.csp, 'script-src');
  assertEqual(scripts.slice(0, 2), ["'self'", "'unsafe-eval'"]);
  assert(scripts.length >= 4 && scripts.slice(2).every((src) => src.startsWith("'sha256-")), page.csp);
  assertEqual(directive(page.csp, 'style-src'), ["'self'", "'unsafe-inline'"]);
  const service = serviceUrls(process.env.VOXLANE_API_HOST);
  assertEqual(directive(page.csp, 'connect-src').slice(-2), [service.api, service.ws]);

  const routed = await fetchFromPage('/settings/general');
  assertEqual(routed.body, page.body);
  assert(routed.csp, 'a router path gets the main page with its policy');

  const script = await s.browser.execute(() => document.querySelector('script[type="module"]').getAttribute('src'));
  const module = await fetchFromPage(script);
  assertEqual(module.status, 200);
  assertEqual(module.csp, null);
  assert(module.type.startsWith('text/javascript'), module.type);
});

// The theme provider re-applies the stored choice as soon as it mounts, so only a page test that holds
// the application script back (web/e2e) can see the entry script's class alone; here both agree on dark.
test('the hashed theme script and the stored theme leave the reloaded page dark', async () => {
  await s.browser.execute(() => localStorage.setItem('theme', 'dark'));
  const record = JSON.stringify({ ui: { theme: 'dark' } });
  assertEqual(await s.invoke('db_set_setting', { key: 'app_settings', value: record }), { ok: true, value: null });
  await s.navigate();
  await s.browser.waitUntil(() => s.browser.execute(() => document.documentElement.classList.contains('dark')), {
    timeout: 30000,
    timeoutMsg: 'dark class set',
  });
  await s.browser.execute(() => localStorage.removeItem('theme'));
  await s.invoke('db_delete_setting', { key: 'app_settings' });
});

test('an inline script without a hash in the policy does not run', async () => {
  const result = await s.browser.executeAsync((done) => {
    window.__unhashedRan = false;
    document.addEventListener(
      'securitypolicyviolation',
      (e) => done({ ran: window.__unhashedRan, directive: e.effectiveDirective, blocked: e.blockedURI }),
      { once: true },
    );
    const script = document.createElement('script');
    script.textContent = 'window.__unhashedRan = true;';
    document.head.appendChild(script);
  });
  assertEqual(result, { ran: false, directive: 'script-src-elem', blocked: 'inline' });
});

test("the bridge module's command call reaches the native side and back", async () => {
  await s.browser.waitUntil(
    () => s.browser.execute(() => document.documentElement.dataset.appVersion === '2.24.3'),
    { timeout: 30000, timeoutMsg: 'the page did not read the version through the bridge' },
  );
});

test('plug-in calls outside the grants are refused, granted unimplemented ones are not found', async () => {
  assertEqual(await s.invoke('plugin:window|set_title', { title: 'x' }), {
    ok: false,
    error: 'Command plugin:window|set_title not allowed by ACL',
  });
  assertEqual(await s.invoke('plugin:store|clear'), { ok: false, error: 'Command plugin:store|clear not allowed by ACL' });
  assertEqual(await s.invoke('plugin:menu|set_as_help_menu_for_nsapp'), {
    ok: false,
    error: 'Command plugin:menu|set_as_help_menu_for_nsapp not found',
  });
  assertEqual(await s.invoke('plugin:app|version'), { ok: true, value: '2.24.3' });
});

test('the overlay page gets a fresh style nonce per load, equal in header and page', async () => {
  await s.switchTo('overlay');
  assertEqual(await s.browser.getUrl(), 'app://localhost/overlay.html');
  const loads = [await fetchFromPage('/overlay.html'), await fetchFromPage('/overlay.html')];
  const nonces = loads.map((load) => {
    const styles = directive(load.csp, 'style-src');
    assertEqual(styles.length, 3, load.csp);
    const inHeader = /^'nonce-(\d+)'$/.exec(styles[2])[1];
    const inPage = /<style nonce="(\d+)">/.exec(load.body)[1];
    assertEqual(inPage, inHeader);
    return inHeader;
  });
  assert(nonces[0] !== nonces[1], 'two loads, two nonces');

  // The page's own style element applies; one added without the nonce does not.
  const applied = await s.browser.executeAsync((done) => {
    const before = getComputedStyle(document.body).color;
    document.addEventListener(
      'securitypolicyviolation',
      (e) => done({ margin: getComputedStyle(document.body).margin, unchanged: getComputedStyle(document.body).color === before, directive: e.effectiveDirective }),
      { once: true },
    );
    const style = document.createElement('style');
    style.textContent = 'body { color: rgb(1, 2, 3) !important; }';
    document.head.appendChild(style);
  });
  assertEqual(applied, { margin: '0px', unchanged: true, directive: 'style-src-elem' });
  await s.switchTo('main');
});
