// The process and warm-up commands on the real program, through its page bridge.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../../e2e/lib/driver.mjs';
import { assert, assertEqual, test } from '../../e2e/lib/runner.mjs';
import { eventually, processesOf } from '../../e2e/lib/processes.mjs';

const program = process.env.VOXLANE_BIN;
const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-process-'));
const logFile = path.join(dataHome, 'Voxlane', 'logs', 'voxlane.log');
let s;

const log = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : '');

// Indexes of the messages in the log, in the order given; fails when one is missing or out of order.
function inOrder(text, patterns) {
  let from = 0;
  for (const p of patterns) {
    const m = p.exec(text.slice(from));
    if (!m) throw new Error(`missing after offset ${from}: ${p}\n${text}`);
    from += m.index + m[0].length;
  }
}

export async function before() {
  s = await startSession({ program, env: { XDG_DATA_HOME: dataHome, VOXLANE_LOG: 'debug', NO_AT_BRIDGE: '1' } });
  await s.switchTo('main');
}

export async function after() {
  await s?.close();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test('greet answers with the name in the slot', async () => {
  assertEqual(await s.invoke('greet', { name: 'Ana' }), { ok: true, value: 'Hello, Ana! Welcome to Voxlane.' });
  const missing = await s.invoke('greet', {});
  assertEqual(missing.ok, false);
  assertEqual(missing.error, 'invalid args `name` for command `greet`: command greet missing required key name');
});

test('the system warm-up logs its steps in order and then reads as complete', async () => {
  await eventually(() => log().includes('[Warmup] System warmup complete in '), 'the warm-up');
  inOrder(log(), [
    /INFO voxlane_desktop_lib::warmup\] \[Warmup\] Starting system warmup\.\.\.\n/,
    /INFO voxlane_desktop_lib::warmup\] \[Warmup\] Clipboard initialized \(\d+ms\)\n/,
    /INFO voxlane_desktop_lib::warmup\] \[Warmup\] System warmup complete in \d+ms\n/,
  ]);
  assertEqual(await s.call('warmup_is_complete'), true);
  // Once complete, a trigger only says so (at debug level).
  assertEqual(await s.call('warmup_trigger'), null);
  await eventually(() => log().includes('DEBUG voxlane_desktop_lib::warmup] [Warmup] Warmup already complete, skipping'), 'the skip');
  assert(!log().includes('[Warmup] Manual warmup triggered'), 'a second warm-up started');
  assertEqual(await s.call('warmup_is_complete'), true);
});

test('the permission warm-up logs its steps in order', async () => {
  const before = log().length;
  assertEqual(await s.call('warmup_after_permissions'), null);
  await eventually(() => log().slice(before).includes('Permission-dependent warmup complete in '), 'the permission warm-up');
  inOrder(log().slice(before), [
    /\[Warmup\] Permission-dependent warmup triggered from frontend\n/,
    /\[Warmup\] Starting permission-dependent warmup\.\.\.\n/,
    /\[Warmup\] Permission check skipped \(not macOS\)\n/,
    // The test desktop's sound server has the pipe source as its default input.
    /INFO voxlane_desktop_lib::warmup\] \[Warmup\] Audio devices enumerated: 'Unix FIFO source [^'\n]+' \(\d+ms\)\n/,
    /\[Warmup\] Accessibility API skipped \(not macOS\)\n/,
    /\[Warmup\] CGEvent skipped \(not macOS\)\n/,
    /\[Warmup\] Permission-dependent warmup complete in \d+ms\n/,
  ]);
});

test('restart_app starts the program again with the same arguments', async () => {
  const running = processesOf(program);
  assertEqual(running.length, 1);
  const [old] = running;
  // The call never answers: this process ends and a new one starts.
  s.invoke('restart_app').catch(() => {});
  await eventually(() => log().includes('INFO voxlane_desktop_lib] Restarting application...'), 'the restart record');
  const fresh = await eventually(() => processesOf(program).find((p) => p.pid !== old.pid), 'a new process');
  assertEqual(fresh.args, old.args);
  await eventually(() => !processesOf(program).some((p) => p.pid === old.pid), 'the old process to end');
  await eventually(() => log().split('] Log file: ').length === 3, 'the new start in the log');
  process.kill(fresh.pid, 'SIGTERM');
});
