// The program of a build for the local service, started alone as a start at sign-in, the desktop
// entry or a voxlane: link start it: it starts its service when nothing answers on its address, a
// newcomer signs up with the code that appears on its terminal and reaches the home page, and its
// quit ends the service; a service that already answers is used and left running. Its terminal shows
// the service's lines and none of the program's log.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { waitFor as waitUntil } from '../../e2e/lib/dictation.mjs';
import { startSession } from '../../e2e/lib/driver.mjs';
import { newcomerRoad } from '../../e2e/lib/newcomer.mjs';
import { pageWaits } from '../../e2e/lib/page_waits.mjs';
import { assert, assertEqual, test } from '../../e2e/lib/runner.mjs';
import { startLocalService } from '../../../service/lib/start.mjs';

const program = process.env.VOXLANE_BIN;
const port = Number(process.env.VOXLANE_STANDIN_PORT);
const url = `http://127.0.0.1:${port}`;
const folders = [];
let s;

const { pageShown } = pageWaits(() => s);
const { signUp, onboard } = newcomerRoad(() => s);

function tempFolder(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `voxlane-e2e-local-${name}-`));
  folders.push(dir);
  return dir;
}

const until = (condition, what, timeoutMs = 30000) => waitUntil(condition, what, timeoutMs, 50);

function portAnswers() {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => socket.destroy() || resolve(true));
    socket.once('error', () => resolve(false));
  });
}

// The processes whose parent is `pid`, with their command lines.
function childrenOf(pid) {
  const found = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const ppid = Number(fs.readFileSync(`/proc/${name}/stat`, 'utf8').replace(/^.*\) /s, '').split(' ')[1]);
      if (ppid === pid) found.push({ pid: Number(name), args: fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0') });
    } catch {
      // gone meanwhile
    }
  }
  return found;
}
// The running program's process (one at a time here).
function programPid() {
  const exe = fs.realpathSync(program);
  const found = fs.readdirSync('/proc').filter((name) => {
    try {
      return /^\d+$/.test(name) && fs.readlinkSync(`/proc/${name}/exe`) === exe;
    } catch {
      return false;
    }
  });
  assertEqual(found.length, 1, `processes of ${exe}`);
  return Number(found[0]);
}
const services = (pid) => childrenOf(pid).filter((p) => p.args.some((a) => a.endsWith('server.mjs') || a.endsWith('local-service')));
// Running, and not a zombie waiting for its parent.
function alive(pid) {
  try {
    return !/^.*\) Z/s.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}
const logOf = (dataHome) => {
  const file = path.join(dataHome, 'Voxlane', 'logs', 'voxlane.log');
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
};

export async function before() {
  if (!port) throw new Error('VOXLANE_STANDIN_PORT is not set');
}

export async function after() {
  await s?.close().catch(() => undefined);
  for (const dir of folders) fs.rmSync(dir, { recursive: true, force: true });
}

test('started alone, the program starts its service; a newcomer signs up with the printed code and reaches home; quitting ends the service', async () => {
  assert(!(await portAnswers()), `something already answers on ${url}`);
  const dataHome = tempFolder('alone');
  s = await startSession({ program, env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1' } });
  await s.switchTo('main');
  const pid = programPid();
  const [service] = services(pid);
  assert(service, `no service among the program's processes: ${JSON.stringify(childrenOf(pid))}`);
  assert(service.args.includes('--data') && service.args.includes(path.join(dataHome, 'Voxlane', 'local-service')),
    `the service's data folder: ${service.args.join(' ')}`);

  // The program's terminal (its output, kept by the session) carries the service's lines.
  const printed = () => s.driverLog.join('').split('\n');
  await signUp({ email: 'alone@example.com', name: 'Ana', password: 'Newuser12', printedLines: printed });
  await onboard();
  await pageShown('HomePage');
  assertEqual(await s.call('auth_is_authenticated'), true);
  assertEqual(fs.statSync(path.join(dataHome, 'Voxlane', 'local-service')).mode & 0o777, 0o700, "the service's folder");

  // The tray's "Quit Voxlane" and the pages' exit end the event loop the same way.
  // Not awaited: the page goes with the program before it could answer.
  s.invoke('plugin:process|exit', { code: 0 }).catch(() => undefined);
  await until(() => !alive(pid), 'the program to end');
  await until(() => !alive(service.pid), 'the service to end with the program');
  assert(!(await portAnswers()), `the service still answers on ${url}`);
  assert(logOf(dataHome).includes(`[LocalService] The local service at port ${port} stopped`), 'the service was not stopped by the quit');
  await s.close().catch(() => undefined);
  s = undefined;
});

test('with a service already answering, the program starts none and leaves it running', async () => {
  const dataHome = tempFolder('beside');
  const running = await startLocalService({ dir: path.join(dataHome, 'service'), port, stderr: 'pipe' });
  try {
    s = await startSession({ program, env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1' } });
    await s.switchTo('main');
    const pid = programPid();
    await until(() => logOf(dataHome).includes(`[LocalService] A service already answers at ${url}; starting none`), 'the log line');
    assertEqual(services(pid), [], 'services started by the program');
    assert(!fs.existsSync(path.join(dataHome, 'Voxlane', 'local-service')), 'a second service folder');
    await s.close();
    s = undefined;
    await until(() => !alive(pid), 'the program to end');
    assert(await portAnswers(), 'the running service went with the program');
    assertEqual(running.process.exitCode, null, 'the running service ended');
  } finally {
    await running.stop();
  }
});

// A person's terminal: the program started from a shell (no driver, no automation mode, no
// VOXLANE_LOG), its output as the shell shows it.
test("a real start's terminal: the service's address, data folder and codes, and no line of the program's log", async () => {
  assert(!(await portAnswers()), `something already answers on ${url}`);
  const dataHome = tempFolder('terminal');
  const env = { ...process.env, XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1' };
  delete env.VOXLANE_LOG;
  const child = spawn(program, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let terminal = '';
  child.stdout.on('data', (d) => (terminal += d));
  child.stderr.on('data', (d) => (terminal += d));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  try {
    const serviceDir = path.join(dataHome, 'Voxlane', 'local-service');
    const dataLine = `Voxlane's local service (${url}) keeps its data in ${serviceDir}; the codes it mails appear in this terminal.`;
    await until(() => terminal.includes(dataLine), 'the data line');
    // Both pages loaded and the start-up over: WebKit's processes have had their say.
    await until(() => logOf(dataHome).includes('[Warmup] System warmup complete'), 'the start-up in the log');
    const res = await fetch(`${url}/auth/register`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'terminal@example.com', password: 'Newuser12', name: 'Ana' }),
    });
    assertEqual(res.status, 200, 'the sign-up at the service');
    const codeLine = /^Verification code for terminal@example\.com: \d{6}$/m;
    await until(() => codeLine.test(terminal), 'the code line');

    const lines = terminal.split('\n').filter((l) => l !== '');
    const record = /^\[\d{4}-\d\d-\d\dT[\d:.]+Z\s/;
    assertEqual(lines.filter((l) => record.test(l)), [], "the program's log lines on the terminal");
    assertEqual(lines.filter((l) => !(l === 'Release build - using production API URLs' || l === url || l === dataLine || codeLine.test(l))), [],
      'other lines on the terminal');
    assert(logOf(dataHome).includes('[Warmup] System warmup complete'), 'the log file holds the records');
  } catch (e) {
    e.message += `\nthe terminal holds:\n${terminal}`;
    throw e;
  } finally {
    child.kill('SIGTERM');
    await exited;
  }
  await until(async () => !(await portAnswers()), 'the service to end with the program');
});
