// The framework through WebKitWebDriver, on its test program (tests/framework/framework_test_app.cpp).
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { startSession } from './lib/driver.mjs';
import { installLinkRecorder } from './lib/link_recorder.mjs';
import { assert, assertEqual, test } from './lib/runner.mjs';

const program = process.env.FRAMEWORK_TEST_APP;
let s;
let server;
let serverHits = [];
let recorder;
// The favicon cache the program serves on asset://localhost/, a PNG beside it and a link leading there.
const assetRoot = fs.mkdtempSync(path.join(os.tmpdir(), 'framework-assets-'));
const faviconCache = path.join(assetRoot, 'favicon_cache');
// A 1 by 1 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
fs.mkdirSync(faviconCache);
fs.writeFileSync(path.join(faviconCache, 'example.com.png'), PNG);
fs.writeFileSync(path.join(assetRoot, 'outside.png'), PNG);
fs.symlinkSync(path.join(assetRoot, 'outside.png'), path.join(faviconCache, 'leaving.png'));

export async function before() {
  if (!program) throw new Error('FRAMEWORK_TEST_APP is not set');
  // The link test replaces the default browser: only inside the private desktop of scripts/test-env.
  if (!process.env.VOXLANE_TEST_ENV_DIR) throw new Error('run inside scripts/test-env');
  // A page of another origin, on loopback, that tries the message channel from inside our window.
  server = http.createServer((req, res) => {
    serverHits.push(req.url);
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(`<!doctype html><script>
      const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.voxlane;
      const say = (v) => parent.postMessage({ from: 'foreign', v }, '*');
      if (!h) say({ bridge: typeof window.__VOXLANE__, noChannel: true });
      else h.postMessage(JSON.stringify({ t: '', c: 'echo', a: {}, b: false }))
             .then((r) => say({ bridge: typeof window.__VOXLANE__, reply: String(r) }),
                   (e) => say({ bridge: typeof window.__VOXLANE__, error: String(e) }));
    </script>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  // A stand-in for the system browser and mail program: records every address it is handed.
  recorder = installLinkRecorder();
  s = await startSession({ program, env: { FRAMEWORK_TEST_ASSET_FOLDER: faviconCache } });
  await s.switchTo('main');
}

export async function after() {
  if (s) await s.close();
  if (server) server.close();
  // Later suites in the same test desktop get the usual (absent) browser again.
  recorder?.remove();
  fs.rmSync(assetRoot, { recursive: true, force: true });
}

test('asset://localhost/ serves PNG files inside the favicon cache and nothing else', async () => {
  const address = (file) => `asset://localhost/${encodeURIComponent(file)}`;
  // Every file is a sound PNG: an image that does not load was refused.
  const cases = [
    [path.join(faviconCache, 'example.com.png'), 1],
    [path.join(assetRoot, 'outside.png'), 'refused'],
    [path.join(faviconCache, 'leaving.png'), 'refused'],
    [`${faviconCache}/../outside.png`, 'refused'],
    [`${faviconCache}/example.com.png\0.png`, 'refused'],
  ];
  for (const [file, expected] of cases) {
    const drawn = await s.browser.executeAsync((url, done) => {
      const image = new Image();
      image.onload = () => done(image.naturalWidth);
      image.onerror = () => done('refused');
      image.src = url;
    }, address(file));
    assertEqual(drawn, expected, file);
  }
});

test('the main page comes from the app origin with its bridge', async () => {
  assertEqual(await s.browser.getUrl(), 'app://localhost/index.html');
  assertEqual(await s.label(), 'main');
  const frozen = await s.execute(() => {
    const api = window.__VOXLANE__;
    try {
      api.invoke = () => 'hijacked';
    } catch {
      // strict-mode assignment to a frozen object throws
    }
    window.__VOXLANE__ = null;
    return Object.isFrozen(api) && window.__VOXLANE__ === api && api.invoke !== undefined;
  });
  assert(frozen, 'the bridge must be frozen and not replaceable');
});

test('invoke resolves with the JSON result, sync and async', async () => {
  const args = { text: 'héllo "quoted" \u2028', n: 42, nested: { list: [1, null, true] } };
  assertEqual(await s.invoke('echo', args), { ok: true, value: args });
  assertEqual(await s.invoke('async_echo', { x: 1 }), { ok: true, value: { x: 1 } });
  assertEqual(await s.invoke('plugin:app|version'), { ok: true, value: '1.2.3' });
  assertEqual(await s.invoke('plugin:test|ping'), {
    ok: true,
    value: { pong: true, windowsExistedAtStart: true },
  });
});

test('long byte lists cross both ways as plain lists of numbers', async () => {
  // A program command's long byte list is held as a byte string natively and written back as a list:
  // the page sends and gets plain lists all the same, inside an object or as the whole reply.
  const cases = [
    ['bytes', Array.from({ length: 4096 }, (_, i) => (i * 31) % 256)],
    ['one short of held', Array.from({ length: 1023 }, (_, i) => i % 256)],
    ['not all bytes', [...Array.from({ length: 2000 }, (_, i) => i % 256), 256]],
    ['empty', []],
  ];
  for (const [name, list] of cases) {
    const seen = await s.execute(async (l) => {
      const api = window.__VOXLANE__;
      const echoed = await api.invoke('echo', { list: l });
      const whole = await api.invoke('echo_list', { list: l });
      return { echoed: echoed.list, whole, isList: Array.isArray(whole) };
    }, list);
    assertEqual(seen, { echoed: list, whole: list, isList: true }, name);
  }
});

test('failures reject with their text', async () => {
  const cases = [
    ['fail', { why: 'because' }, 'it failed: because'],
    ['nope', {}, 'Command nope not found'],
    ['Echo', {}, 'Command Echo not found'],
    ['drop_reply', {}, 'Command did not reply'],
    ['plugin:test|missing', {}, 'Command plugin:test|missing not found'],
    ['plugin:test|secret', {}, 'Command plugin:test|secret not allowed by ACL'],
    ['plugin:nobody|x', {}, 'Command plugin:nobody|x not allowed by ACL'],
  ];
  for (const [command, args, text] of cases) {
    assertEqual(await s.invoke(command, args), { ok: false, error: text }, command);
  }
});

test('an event emitted from a worker thread reaches listeners in both windows', async () => {
  assertEqual(await s.record('from-worker'), true);
  assertEqual(await s.record('only-overlay'), true);
  await s.switchTo('overlay');
  assertEqual(await s.record('from-worker'), true);
  assertEqual(await s.record('only-overlay'), true);
  const payload = { n: 7, text: 'tëxt </script>' };
  await s.call('emit_from_worker', { event: 'only-overlay', payload: 1, target: 'overlay' });
  await s.call('emit_from_worker', { event: 'from-worker', payload });
  assertEqual(await s.waitForEvents('from-worker'), [payload]);
  assertEqual(await s.waitForEvents('only-overlay'), [1]);
  await s.switchTo('main');
  assertEqual(await s.waitForEvents('from-worker'), [payload]);
  // Delivered in order per window: the targeted event would have come first.
  assertEqual(await s.recorded('only-overlay'), []);
});

test('a page emit reaches the other window and native listeners', async () => {
  await s.switchTo('overlay');
  assertEqual(await s.record('page-to-native'), true);
  await s.switchTo('main');
  const r = await s.execute(() => window.__VOXLANE__.emit('page-to-native', { from: 'main' }).then(() => 'sent'));
  assertEqual(r, 'sent');
  await s.switchTo('overlay');
  assertEqual(await s.waitForEvents('page-to-native'), [{ from: 'main' }]);
  await s.switchTo('main');
  assertEqual(await s.call('native_events'), [{ from: 'main' }]);
  const bad = await s.browser.executeAsync((done) =>
    window.__VOXLANE__.emit('bad name', 1).then(() => done('sent'), (e) => done(String(e))));
  assert(bad.includes('Event name'), `invalid names are refused, got ${bad}`);
});

test('a removed listener gets nothing more', async () => {
  const result = await s.browser.executeAsync((done) => {
    const got = [];
    window.__VOXLANE__.listen('once-only', (e) => got.push(e.payload)).then(async (remove) => {
      await window.__VOXLANE__.emit('once-only', 1);
      const end = Date.now() + 10000;
      while (got.length < 1 && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
      remove();
      await window.__VOXLANE__.emit('once-only', 2);
      // A marker event listened afterwards proves the second emit has been delivered (or dropped).
      const marker = [];
      await window.__VOXLANE__.listen('marker', (e) => marker.push(e.payload));
      await window.__VOXLANE__.emit('marker', 0);
      while (marker.length < 1 && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
      done(got);
    });
  });
  assertEqual(result, [1]);
});

test('sub-frames and pages of other origins are refused', async () => {
  const port = server.address().port;
  await s.browser.url(`app://localhost/frame.html?port=${port}`);
  await s.browser.waitUntil(
    () => s.execute(() => ['inner', 'opaque', 'foreign'].every((k) => window.frameResults && window.frameResults[k])),
    { timeout: 15000, interval: 50, timeoutMsg: 'the frames did not report' },
  );
  const results = await s.execute(() => window.frameResults);
  for (const from of ['inner', 'opaque', 'foreign']) {
    const r = results[from];
    assertEqual(r.bridge, 'undefined', `${from} must not get the bridge`);
    const refused = r.noChannel || (r.reply && r.reply.includes('Command echo not allowed by ACL'));
    assert(refused, `${from} must be refused, got ${JSON.stringify(r)}`);
  }
  await s.browser.url('app://localhost/index.html');
  await s.waitForBridge();
});

test('the main frame cannot navigate away from the app origin', async () => {
  serverHits = [];
  await s.execute(() => {
    window.__stillHere = true;
  });
  const port = server.address().port;
  await s.execute((p) => {
    location.href = `http://127.0.0.1:${p}/away`;
  }, port);
  await s.browser.waitUntil(() => serverHits.includes('/away'), { timeout: 15000, interval: 50 });
  // A round trip through the main loop after the response, then the same document must still be there.
  assertEqual(await s.invoke('echo', { still: 1 }), { ok: true, value: { still: 1 } });
  assertEqual(await s.execute(() => window.__stillHere === true), true);
  assertEqual(await s.browser.getUrl(), 'app://localhost/index.html');

  // A load without a response (about:blank) gets through; the window returns to its own page.
  await s.execute(() => {
    location.href = 'about:blank';
  });
  await s.browser.waitUntil(
    async () => {
      try {
        return (await s.browser.getUrl()) === 'app://localhost/index.html' &&
          (await s.execute(() => typeof window.__VOXLANE__ === 'object' && window.__stillHere === undefined));
      } catch {
        return false;  // between documents
      }
    },
    { timeout: 15000, interval: 100, timeoutMsg: 'the window did not return to its page' },
  );
  await s.waitForBridge();
});

test('the overlay starts hidden and unfocused, the main window shown', async () => {
  const overlay = await s.call('window_info', { label: 'overlay' });
  assertEqual([overlay.visible, overlay.focused], [false, false]);
  assert(overlay.xid > 0, 'the hidden overlay has an X11 window already');
  const main = await s.call('window_info', { label: 'main' });
  assertEqual(main.visible, true);
  assert(main.width >= 900 && main.height >= 700, `main is ${main.width}x${main.height}`);
  const monitor = await s.call('primary_monitor');
  assertEqual([monitor.width, monitor.height], [1920, 1080]);
});

test('the microphone is granted to our page, the camera is not', async () => {
  const r = await s.browser.executeAsync((done) => {
    const out = {};
    navigator.mediaDevices
      .getUserMedia({ audio: true })
      .then((stream) => {
        out.audio = stream.getAudioTracks().length;
        stream.getTracks().forEach((t) => t.stop());
      }, (e) => {
        out.audio = e.name;
      })
      .then(() => navigator.mediaDevices.getUserMedia({ video: true }))
      .then(() => {
        out.video = 'granted';
      }, (e) => {
        out.video = e.name;
      })
      .then(() => done(out));
  });
  assertEqual(r.audio, 1, `microphone: ${JSON.stringify(r)}`);
  assert(r.video !== 'granted', `camera must not be granted: ${JSON.stringify(r)}`);
});

test('a bytes body arrives flagged as bytes', async () => {
  const r = await s.execute(() => window.__VOXLANE__.invoke('describe', new Uint8Array([0, 7, 255])));
  assertEqual(r, { window: 'main', bytes: true, args: [0, 7, 255] });
  const plain = await s.execute(() => window.__VOXLANE__.invoke('describe', { a: 1 }));
  assertEqual(plain, { window: 'main', bytes: false, args: { a: 1 } });
});

test('a window hears its own focus changes', async () => {
  await s.switchTo('overlay');
  assertEqual(await s.record('window:focus'), true);
  await s.switchTo('main');
  assertEqual(await s.record('window:blur'), true);
  await s.call('window_op', { label: 'overlay', op: 'show' });
  await s.call('window_op', { label: 'overlay', op: 'focus' });
  assertEqual((await s.waitForEvents('window:blur')).length >= 1, true);
  await s.switchTo('overlay');
  assertEqual((await s.waitForEvents('window:focus')).length >= 1, true);
  await s.call('window_op', { label: 'overlay', op: 'hide' });
  await s.call('window_op', { label: 'main', op: 'focus' });
  await s.switchTo('main');
});

test('outside links go to the system handler, the page stays', async () => {
  for (const id of ['outside', 'mail', 'newtab']) await (await s.browser.$(`#${id}`)).click();
  const lines = (await recorder.waitFor(3)).sort();
  assertEqual(lines, [
    'https://example.invalid/path?q=1',
    'https://example.invalid/tab',
    'mailto:someone@example.invalid',
  ]);
  await (await s.browser.$('#file')).click();
  assertEqual(await s.invoke('echo', {}), { ok: true, value: {} });
  assertEqual(await s.browser.getUrl(), 'app://localhost/index.html');
  assertEqual((await s.browser.getWindowHandles()).length, 2, 'no window was opened');
});

// The program's WebKit helpers, found as its descendants (a sandbox may sit between); the kernel keeps
// 15 characters of a process name.
function helpers(root) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push({ pid: Number(name), comm });
    } catch {
      // gone meanwhile
    }
  }
  const all = [];
  const queue = [root];
  while (queue.length) for (const c of children.get(queue.shift()) ?? []) all.push(c), queue.push(c.pid);
  return {
    web: all.filter((p) => p.comm.startsWith('WebKitWebProces')),
    network: all.filter((p) => p.comm.startsWith('WebKitNetworkPr')),
  };
}

// Last: WebKitWebDriver ends its session when the page's process dies, so this test watches the
// program from outside (its processes and its log) and ends it itself.
test('both windows share one web process, and their pages come back after it is killed', async () => {
  const pid = await s.call('pid');
  const before = helpers(pid);
  assertEqual([before.web.length, before.network.length], [1, 1], JSON.stringify(before));
  process.kill(before.web[0].pid, 'SIGKILL');
  const log = () => s.driverLog.join('');
  try {
    // WebKit starts a web process only for a page load: a new one means the pages are loading again.
    await s.browser.waitUntil(
      () => {
        const now = helpers(pid);
        return now.web.length === 1 && now.web[0].pid !== before.web[0].pid && now.network.length === 1;
      },
      { timeout: 30000, interval: 100, timeoutMsg: `no new web process: ${JSON.stringify(helpers(pid))}` },
    );
    for (const label of ['main', 'overlay']) {
      const line = `the web process of ${label} crashed; loading its page again`;
      await s.browser.waitUntil(() => log().includes(line), {
        timeout: 30000,
        interval: 100,
        timeoutMsg: `not reported: ${line}\n${log().slice(-2000)}`,
      });
    }
    assertEqual(helpers(pid).network[0].pid, before.network[0].pid, 'the network process lives on');
  } finally {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
});
