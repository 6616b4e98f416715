// What the real program does with text it cannot take as it is: calls from its page nested too deep
// or holding half an emoji, and a data folder an older build left open to other users.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../../e2e/lib/driver.mjs';
import { assert, assertEqual, test } from '../../e2e/lib/runner.mjs';

const program = process.env.VOXLANE_BIN;
const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-bridge-'));
const dataFolder = path.join(dataHome, 'com.voxlane.desktop');
const logFile = path.join(dataHome, 'Voxlane', 'logs', 'voxlane.log');
let s;

const log = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : '');
const modeOf = (file) => fs.statSync(file).mode & 0o777;

// Calls db_get_setting from the page with an unused argument of nested arrays `depth` deep; the
// message around it ({"t","c","a":{"key","unused"},"b"}) adds two levels. The page answers with a
// neutral key (webdriverio takes an `error` key for a failure of the script itself).
async function callNested(depth) {
  const r = await s.browser.executeAsync((n, done) => {
    let value = [];
    for (let i = 1; i < n; i++) value = [value];
    window.__VOXLANE__.invoke('db_get_setting', { key: 'theme', unused: value }).then(
      (v) => done({ ok: true, value: v }),
      (e) => done({ ok: false, text: String(e) }),
    );
  }, depth);
  return r.ok ? r : { ok: false, error: r.text };
}

export async function before() {
  // The layout an older build left: everything readable by every user.
  fs.mkdirSync(path.join(dataFolder, 'audio'), { recursive: true, mode: 0o755 });
  fs.chmodSync(dataFolder, 0o755);
  fs.chmodSync(path.join(dataFolder, 'audio'), 0o755);
  fs.writeFileSync(path.join(dataFolder, 'voxlane.db'), '', { mode: 0o644 });
  fs.writeFileSync(path.join(dataFolder, 'audio', 'old.pcm'), 'pcm', { mode: 0o644 });
  s = await startSession({ program, env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1' } });
  await s.switchTo('main');
}

export async function after() {
  await s?.close();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test('the data folder, database and recordings are private after start', async () => {
  assertEqual(await s.call('db_set_setting', { key: 'theme', value: 'dark' }), null);
  const modes = Object.fromEntries(
    ['', 'voxlane.db', 'audio', 'audio/old.pcm'].map((f) => [f || '.', modeOf(path.join(dataFolder, f)).toString(8)]),
  );
  assertEqual(modes, { '.': '700', 'voxlane.db': '600', audio: '700', 'audio/old.pcm': '600' });
  const lines = log().split('\n').filter((l) => l.includes('Made the data folder private'));
  assertEqual(lines.length, 1, 'one line says what was tightened');
  assert(lines[0].includes('(4 entries were open to others)'), lines[0]);
});

test('a call nested too deep answers an error naming the command', async () => {
  const refused = 'Command db_get_setting could not be read: nested deeper than 256 levels';
  const cases = [
    [254, { ok: true, value: 'dark' }],
    [255, { ok: false, error: refused }],
    [5000, { ok: false, error: refused }],
    // The page's own JSON writer gives up first: the bridge rejects the call before sending it.
    [100000, { ok: false, error: 'Maximum call stack size exceeded.' }],
  ];
  for (const [depth, answer] of cases) assertEqual(await callNested(depth), answer, `${depth} deep`);
  assertEqual(await s.invoke('db_get_setting', { key: 'theme' }), { ok: true, value: 'dark' });
  assert(log().includes('[IPC] malformed call db_get_setting refused: nested deeper than 256 levels'), log());
  assert(!log().includes('outside our own pages'), 'a fault of our page is no call from outside');
});

test('a text cut in the middle of an emoji is refused with the reader\'s error, and nothing is stored', async () => {
  const answers = await s.browser.executeAsync((done) => {
    const call = (cmd, args) =>
      window.__VOXLANE__.invoke(cmd, args).then((v) => ({ ok: true, value: v }), (e) => ({ ok: false, text: String(e) }));
    const cut = 'note \u{1F600}'.slice(0, 6);
    (async () => {
      const saved = await call('db_set_setting', { key: 'draft', value: cut });
      const second = await call('db_set_setting', { key: 'draft', value: '\u{1F600}'.slice(1) });
      const read = await call('db_get_setting', { key: 'draft' });
      done({ saved, second, read });
    })();
  });
  const refused = /^Command db_set_setting could not be read: unpaired surrogate escape at byte \d+$/;
  assert(!answers.saved.ok && refused.test(answers.saved.text), JSON.stringify(answers.saved));
  assert(!answers.second.ok && refused.test(answers.second.text), JSON.stringify(answers.second));
  // The program keeps answering, and the refused values never reached the database.
  assertEqual(answers.read, { ok: true, value: null });
  assertEqual(await s.invoke('db_get_setting', { key: 'theme' }), { ok: true, value: 'dark' });
  assert(/\[IPC\] malformed call db_set_setting refused: unpaired surrogate escape at byte \d+/.test(log()), log());
  assert(!log().includes('outside our own pages'), 'a fault of our page is no call from outside');
});
