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
import { startSession } from '../../e2e/lib/driver.mjs';
import { newcomerRoad } from '../../e2e/lib/newcomer.mjs';
import { pageWaits } from '../../e2e/lib/page_waits.mjs';
import { endRunProcesses, eventually, processesOf } from '../../e2e/lib/processes.mjs';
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

function portAnswers() {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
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
  const found = processesOf(fs.realpathSync(program));
  assertEqual(found.length, 1, `processes of ${program}`);
  return found[0].pid;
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

// A case that failed leaves its program, and so the service it started, running: the next case ends
// them first and waits for the port to be free.
async function endEarlierSession() {
  await s?.close().catch(() => undefined);
  s = undefined;
  await endRunProcesses();
  await eventually(async () => !(await portAnswers()), `the port ${port} to be free`);
}

export async function before() {
  if (!port) throw new Error('VOXLANE_STANDIN_PORT is not set');
}

export async function after() {
  await s?.close().catch(() => undefined);
  for (const dir of folders) fs.rmSync(dir, { recursive: true, force: true });
}

test('started alone, the program starts its service; a newcomer signs up with the printed code and reaches home; quitting ends the service', async () => {
  await endEarlierSession();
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
  await eventually(() => !alive(pid), 'the program to end');
  await eventually(() => !alive(service.pid), 'the service to end with the program');
  assert(!(await portAnswers()), `the service still answers on ${url}`);
  assert(logOf(dataHome).includes(`[LocalService] The local service at port ${port} stopped`), 'the service was not stopped by the quit');
  await s.close().catch(() => undefined);
  s = undefined;
});

test('a restart stops the service before the next process starts, which starts its own and writes to the terminal as the first did', async () => {
  await endEarlierSession();
  const dataHome = tempFolder('restart');
  // The quiet start (VOXLANE_LOG empty): its standard error is the log file, the terminal kept apart.
  s = await startSession({ program, env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_LOG: '' } });
  await s.switchTo('main');
  const first = programPid();
  const [firstService] = services(first);
  assert(firstService, `no service among the program's processes: ${JSON.stringify(childrenOf(first))}`);

  // Never answered: this process ends and the next one starts.
  s.invoke('restart_app').catch(() => undefined);
  const next = await eventually(() => processesOf(fs.realpathSync(program)).find((p) => p.pid !== first)?.pid, 'the next process');
  try {
    await eventually(() => !alive(first), 'the first process to end');
    assert(!alive(firstService.pid), "the first process's service outlived the restart");
    const [service] = await eventually(() => {
      const found = services(next);
      return found.length > 0 && found;
    }, "the next process's own service");
    await eventually(portAnswers, `the next process's service to answer on ${url}`, 60000);
    assert(alive(service.pid), "the next process's service ended");

    // Both starts' lines reach the terminal (the session's output), none the log file.
    const announce = 'Release build - using production API URLs';
    const dataLine = `Voxlane's local service (${url}) keeps its data in ${path.join(dataHome, 'Voxlane', 'local-service')}; the codes it mails appear in this terminal.`;
    const printed = (line) => s.driverLog.join('').split('\n').filter((l) => l === line).length;
    await eventually(() => printed(dataLine) === 2, 'the data line of both starts on the terminal', 60000);
    assertEqual(printed(announce), 2, 'the announce line of both starts on the terminal');
    assert(!logOf(dataHome).includes(announce), 'the announce line went to the log file');
    // Stopped before the next start began (its log opens with the second "Log file:" line).
    const log = logOf(dataHome);
    const stopped = log.indexOf(`[LocalService] The local service at port ${port} stopped`);
    assert(stopped >= 0 && stopped < log.lastIndexOf('] Log file: ') && log.indexOf('] Log file: ') < stopped,
      `the first service was not stopped between the two starts:\n${log}`);
  } finally {
    process.kill(next, 'SIGTERM');
    // The session's program is gone: the driver has nothing left to end and is ended itself.
    s.driver.kill('SIGTERM');
    s = undefined;
  }
  await eventually(() => !alive(next), 'the next process to end');
  await eventually(async () => !(await portAnswers()), 'the service to end with the program');
});

test('with a service already answering, the program starts none and leaves it running', async () => {
  await endEarlierSession();
  const dataHome = tempFolder('beside');
  const running = await startLocalService({ dir: path.join(dataHome, 'service'), port, stderr: 'pipe' });
  try {
    s = await startSession({ program, env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1' } });
    await s.switchTo('main');
    const pid = programPid();
    await eventually(() => logOf(dataHome).includes(`[LocalService] A service already answers at ${url}; starting none`), 'the log line');
    assertEqual(services(pid), [], 'services started by the program');
    assert(!fs.existsSync(path.join(dataHome, 'Voxlane', 'local-service')), 'a second service folder');
    await s.close();
    s = undefined;
    await eventually(() => !alive(pid), 'the program to end');
    assert(await portAnswers(), 'the running service went with the program');
    assertEqual(running.process.exitCode, null, 'the running service ended');
  } finally {
    await running.stop();
  }
});

// A person's terminal: the program started from a shell (no driver, no automation mode, no
// VOXLANE_LOG), its output as the shell shows it.
test("a real start's terminal: the service's address, data folder and codes, and no line of the program's log", async () => {
  await endEarlierSession();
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
    await eventually(() => terminal.includes(dataLine), 'the data line');
    // Both pages loaded and the start-up over: WebKit's processes have had their say.
    await eventually(() => logOf(dataHome).includes('[Warmup] System warmup complete'), 'the start-up in the log');
    const res = await fetch(`${url}/auth/register`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'terminal@example.com', password: 'Newuser12', name: 'Ana' }),
    });
    assertEqual(res.status, 200, 'the sign-up at the service');
    const codeLine = /^Verification code for terminal@example\.com: \d{6}$/m;
    await eventually(() => codeLine.test(terminal), 'the code line');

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
  await eventually(async () => !(await portAnswers()), 'the service to end with the program');
});
