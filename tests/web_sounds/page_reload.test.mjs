// The pages' web process on the real program: a page reloaded right after its first click and its
// first sounds comes back (no media element of a feedback sound can hold the process up as it goes),
// and a web process that dies or stops answering is replaced, with the main window saying so.
// WebKitWebDriver ends its session with the process it drove, so what follows is read from the
// program's log and its processes, and the main window's toast through a new session on the program.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { attachSession, startSession } from '../e2e/lib/driver.mjs';
import { processesOf } from '../e2e/lib/processes.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';

const program = process.env.VOXLANE_BIN;
const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-reload-'));
const logFile = path.join(dataHome, 'Voxlane', 'logs', 'voxlane.log');
let s;
const sessions = [];
const stopped = new Set();

const log = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : '');
const waitFor = (condition, what, timeout = 60000) =>
  s.browser.waitUntil(condition, { timeout, interval: 100, timeoutMsg: `timed out waiting for ${what}` });

// The program's web processes: children of the program (the one on this test desktop) named
// WebKitWebProcess.
function webProcesses() {
  const programPid = String(processesOf(program)[0]?.pid);
  const found = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const parent = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1];
      if (parent === programPid && comm.startsWith('WebKitWebProces')) found.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// Until a web process of the program runs that is none of `old`.
const replaced = (old) =>
  waitFor(() => webProcesses().some((pid) => !old.includes(pid)), 'a new web process');

// A new session on the program, in its main window, until that window shows the reload's toast
// with `reason`.
async function toastShown(reason) {
  s = await attachSession({ program });
  sessions.push(s);
  await s.switchTo('main', 60000);
  const toasts = () =>
    s.execute(() => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent)).catch(() => []);
  await waitFor(async () => (await toasts()).some((t) => t.includes('Voxlane reloaded this window') && t.includes(reason)),
    `the toast "Voxlane reloaded this window" saying "${reason}" in the main window`);
}

export async function before() {
  s = await startSession({ program, env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1' } });
  sessions.push(s);
  await s.switchTo('main');
}

export async function after() {
  for (const pid of stopped) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // ended already
    }
  }
  // The newest first: the ones before it ended with their web process, and their drivers go too.
  for (const session of sessions.reverse()) await session.close();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test('a page reloaded right after its first click and sounds comes back, with no media element', async () => {
  for (let round = 0; round < 5; round++) {
    // The page's first gesture, a sound at once, and the reload while it plays.
    await s.execute(() => {
      document.body.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      document.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      void window.__voxlaneAutomation?.playSound?.('start');
    });
    assertEqual(await s.execute(() => document.querySelectorAll('audio, video').length), 0);
    await s.navigate(undefined, { timeoutMs: 60000 });
  }
  assert(!log().includes('has not answered for'), 'the web process hung');
});

test('a killed web process is replaced, every window loads its page again and the main window says so', async () => {
  const before = webProcesses();
  assert(before.length > 0, 'no web process found');
  for (const pid of before) process.kill(pid, 'SIGKILL');
  await waitFor(() => log().includes('[Window] the web process of main crashed; loading its page again'), 'the reload record');
  await replaced(before);
  assert(webProcesses().every((pid) => !before.includes(pid)), 'the old process still runs');
  await toastShown('Its page had crashed');
});

test('a web process that stops answering is ended after its bound, replaced, and the main window says so', async () => {
  const before = webProcesses();
  assert(before.length > 0, 'no web process found');
  for (const pid of before) {
    stopped.add(pid);
    process.kill(pid, 'SIGSTOP');
  }
  await waitFor(() => /\[Window\] the web process of main has not answered for \d+ s; ending it/.test(log()), 'the watch to end it', 120000);
  await waitFor(() => log().includes('[Window] the web process of main stopped answering; loading its page again'), 'the reload record');
  await replaced(before);
  await toastShown('Its page had stopped responding');
});
