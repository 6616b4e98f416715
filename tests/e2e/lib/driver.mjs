// Starts WebKitWebDriver on a free loopback port, lets it start a program in automation mode and
// returns a session with helpers for the program's page bridge. See ../README.md.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import { remote } from 'webdriverio';
import { processesOf } from './processes.mjs';
import { whenAbandoned } from './runner.mjs';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForDriver(port, child, timeoutMs) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('WebKitWebDriver did not start');
}

// Starts WebKitWebDriver with `driverArgs` on a free port and opens a webdriverio session with
// `capabilities`; `ready(browser)` runs before the session is handed out.
async function openSession({ driverArgs = [], env = {}, capabilities, timeoutMs, sessionTimeoutMs, ready }) {
  const port = await freePort();
  const driverLog = [];
  // In a process group of its own with the program it starts: a test abandoned at its deadline ends both.
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1', ...driverArgs], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  const keep = (chunk) => {
    driverLog.push(chunk.toString());
    if (driverLog.length > 200) driverLog.shift();
  };
  driver.stdout.on('data', keep);
  driver.stderr.on('data', keep);
  const forget = whenAbandoned(() => {
    try {
      process.kill(-driver.pid, 'SIGKILL');
    } catch {
      // gone already
    }
    return `the program and WebKitWebDriver last wrote:\n${driverLog.slice(-60).join('')}`;
  });
  driver.once('exit', forget);
  try {
    await waitForDriver(port, driver, timeoutMs);
    const browser = await remote({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'warn',
      connectionRetryCount: 0,
      ...(sessionTimeoutMs ? { connectionRetryTimeout: sessionTimeoutMs } : {}),
      capabilities: { 'wdio:enforceWebDriverClassic': true, ...capabilities },
    });
    // The main page mounts the application under the start-up splash while the update check runs,
    // so its buttons exist (and are enabled) before they take clicks: every element click waits
    // for the splash to let clicks through (pages without a splash pass at once).
    browser.overwriteCommand(
      'click',
      async function (click, options) {
        await browser.waitUntil(
          () =>
            browser.execute(() => {
              const splash = document.querySelector('[data-splash]');
              return !splash || splash.style.pointerEvents === 'none';
            }),
          { timeout: 20000, interval: 50, timeoutMsg: 'the start-up splash did not go' },
        );
        return click(options);
      },
      true,
    );
    const session = new Session(browser, driver, driverLog);
    await ready(session);
    return session;
  } catch (e) {
    driver.kill('SIGTERM');
    e.message += `\nWebKitWebDriver output:\n${driverLog.join('')}`;
    throw e;
  }
}

// Options:
//   program   absolute path of the executable (required)
//   args      its arguments; "--automation" is added when missing
//   env       extra environment for the driver and so for the program (VOXLANE_LOG is "info"
//             unless set)
//   timeoutMs how long to wait for the driver and the first page (default 30000)
// Returns a Session (below).
export async function startSession({ program, args = [], env = {}, timeoutMs = 30000 } = {}) {
  if (!program) throw new Error('startSession needs a program');
  const programArgs = args.includes('--automation') ? args : [...args, '--automation'];
  return openSession({
    // The program writes its log to the terminal only when VOXLANE_LOG is set: a session keeps it in
    // its driverLog for the messages of failures (env VOXLANE_LOG: '' gives the quiet terminal).
    env: { VOXLANE_LOG: process.env.VOXLANE_LOG || 'info', ...env },
    capabilities: { 'webkitgtk:browserOptions': { binary: program, args: programArgs } },
    timeoutMs,
    ready: (session) => session.waitForBridge(timeoutMs),
  });
}

// A new session on a program a session of startSession started, once that session has ended with
// the web process it drove (a crash, a hang): the new driver reaches the program through the remote
// inspector address the first one gave it. Its windows are found with switchTo.
// Each try has `timeoutMs` for the session's answer too: a driver without a session by then is ended
// and a fresh one tries, `attempts` in all (a request once went unanswered for two minutes on a loaded
// two-core machine, for a reason not found).
export async function attachSession({ program, timeoutMs = 30000, attempts = 3 } = {}) {
  const target = inspectorAddress(program);
  for (let attempt = 1; ; attempt++) {
    try {
      return await openSession({
        driverArgs: [`--target=${target}`],
        capabilities: {},
        timeoutMs,
        sessionTimeoutMs: timeoutMs,
        ready: () => undefined,
      });
    } catch (e) {
      if (attempt >= attempts) throw e;
      console.log(`# no session on the program in ${Math.round(timeoutMs / 1000)} s (try ${attempt} of ${attempts}): ${e.message.split('\n')[0]}`);
    }
  }
}

// The remote inspector address ("127.0.0.1:port") WebKitWebDriver gave the one running `program`.
function inspectorAddress(program) {
  const running = processesOf(program);
  if (running.length !== 1) throw new Error(`expected one running ${program}, found ${running.length}`);
  const variable = fs
    .readFileSync(`/proc/${running[0].pid}/environ`, 'utf8')
    .split('\0')
    .find((entry) => entry.startsWith('WEBKIT_INSPECTOR_SERVER='));
  if (!variable) throw new Error(`${program} was not started by WebKitWebDriver`);
  return variable.slice('WEBKIT_INSPECTOR_SERVER='.length);
}

export class Session {
  constructor(browser, driver, driverLog) {
    this.browser = browser;
    this.driver = driver;
    this.driverLog = driverLog;
  }

  // Waits until the current page has the bridge and its own code has started: the main page's load
  // ends with the start-up splash drawn from its markup, before its code has run.
  async waitForBridge(timeoutMs = 30000) {
    await this.browser.waitUntil(
      () => this.browser.execute(() => typeof window.__VOXLANE__ === 'object' && document.readyState === 'complete' &&
        !document.querySelector('[data-boot-splash]')),
      { timeout: timeoutMs, interval: 50, timeoutMsg: 'the page bridge did not appear' },
    );
  }

  // Loads `url` (or the same page again when none is given) and resolves once a new document has
  // replaced the current one, has the bridge, has started its own code and, when `page` names a screen
  // (its data-page), shows it; so the next step always meets a page that has finished its start, and no
  // handler of the page before it is still live in the window. The page starts the load itself and this
  // wait, bounded by `timeoutMs`, follows it: WebKitWebDriver's own wait for a load can outlast its
  // request bound on a busy machine.
  async navigate(url, { page, timeoutMs = 30000 } = {}) {
    await this.browser.execute((target) => {
      document.__e2eReplaced = true;
      setTimeout(() => (target ? window.location.assign(target) : window.location.reload()), 0);
    }, url ?? null);
    await this.browser.waitUntil(
      // A script sent while the old document goes may fail: the next poll asks the new one.
      () => this.browser.execute((name) => {
        if (document.__e2eReplaced || typeof window.__VOXLANE__ !== 'object' || document.readyState !== 'complete') return false;
        const root = document.getElementById('root');
        if (root && (root.childElementCount === 0 || root.querySelector('[data-boot-splash]'))) return false;
        return !name || document.querySelector(`[data-page="${name}"]`) !== null;
      }, page ?? null).catch(() => false),
      {
        timeout: timeoutMs,
        interval: 50,
        // With the program's and the driver's last lines: what they did instead.
        timeoutMsg: `the new page${page ? ` (${page})` : ''} did not appear; the program and WebKitWebDriver last wrote:\n${this.driverLog.slice(-60).join('')}`,
      },
    );
  }

  // The label of the window the session is on.
  label() {
    return this.browser.execute(() => window.__VOXLANE__ && window.__VOXLANE__.label);
  }

  // Moves the session to the window with this label ("main", "overlay").
  async switchTo(label, timeoutMs = 30000) {
    const end = Date.now() + timeoutMs;
    while (Date.now() < end) {
      for (const handle of await this.browser.getWindowHandles()) {
        await this.browser.switchToWindow(handle);
        if ((await this.label()) === label) return;
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error(`no window labelled ${label}`);
  }

  // Calls a command from the current page: { ok: true, value } or { ok: false, error }.
  async invoke(command, args = {}) {
    // The page answers with a neutral key: webdriverio reads an `error` key in a script result as a
    // failure of the script itself.
    const r = await this.browser.executeAsync(
      (cmd, a, done) => {
        window.__VOXLANE__.invoke(cmd, a).then(
          (value) => done({ ok: true, value: value === undefined ? null : value }),
          (failure) => done({ ok: false, text: String(failure) }),
        );
      },
      command,
      args,
    );
    return r.ok ? { ok: true, value: r.value } : { ok: false, error: r.text };
  }

  // Like invoke, but throws on an error reply and returns the value.
  async call(command, args = {}) {
    const r = await this.invoke(command, args);
    if (!r.ok) throw new Error(`${command} failed: ${r.error}`);
    return r.value;
  }

  // Starts recording the events of this name in the current page (resolves once registered).
  record(event) {
    return this.browser.executeAsync((name, done) => {
      window.__e2eEvents = window.__e2eEvents || {};
      window.__e2eEvents[name] = window.__e2eEvents[name] || [];
      window.__VOXLANE__.listen(name, (e) => window.__e2eEvents[name].push(e.payload)).then(
        () => done(true),
        (err) => done(String(err)),
      );
    }, event);
  }

  // The payloads recorded so far for this event in the current page.
  recorded(event) {
    return this.browser.execute((name) => (window.__e2eEvents && window.__e2eEvents[name]) || [], event);
  }

  // Waits until `count` payloads of the event were recorded in the current page; returns them.
  async waitForEvents(event, count = 1, timeoutMs = 15000) {
    let got = [];
    await this.browser.waitUntil(
      async () => {
        got = await this.recorded(event);
        return got.length >= count;
      },
      { timeout: timeoutMs, interval: 50, timeoutMsg: `${count} ${event} event(s) did not arrive` },
    );
    return got;
  }

  // Runs a function in the page (see webdriverio's execute).
  execute(fn, ...args) {
    return this.browser.execute(fn, ...args);
  }

  // Ends the session (the program exits with it) and stops the driver.
  async close() {
    try {
      await this.browser.deleteSession();
    } catch {
      // the program may already be gone
    }
    if (this.driver.exitCode === null) {
      const exited = new Promise((r) => this.driver.once('exit', r));
      this.driver.kill('SIGTERM');
      await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
    }
  }
}
