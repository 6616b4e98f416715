import fs from 'node:fs';

// Plain waits and process look-ups for the tests of the real program that read its log and its
// processes rather than its pages.

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Until `condition()` gives a true value, which it resolves with; fails naming `what` after the bound.
export async function eventually(condition, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const value = await condition();
    if (value) return value;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// The running processes whose `pick(pid, exe)` holds (exe: the path of the executable), each as
// `pick` gives it; a process that is not ours to read, or goes meanwhile, is left out.
function pickProcesses(pick) {
  const found = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const picked = pick(Number(name), fs.readlinkSync(`/proc/${name}/exe`));
      if (picked !== undefined) found.push(picked);
    } catch {
      // not ours to read, or gone
    }
  }
  return found;
}

const read = (pid, file) => fs.readFileSync(`/proc/${pid}/${file}`, 'utf8').split('\0');

// The running processes of the executable `file` on this test desktop, { pid, args } each: test lanes
// side by side run the same program, each on a desktop with a runtime folder of its own (the display
// number need not differ: a lane with a network of its own may have the same one).
export function processesOf(file) {
  const runtime = process.env.XDG_RUNTIME_DIR ? `XDG_RUNTIME_DIR=${process.env.XDG_RUNTIME_DIR}` : null;
  return pickProcesses((pid, exe) =>
    exe === file && (!runtime || read(pid, 'environ').includes(runtime)) ? { pid, args: read(pid, 'cmdline') } : undefined);
}

// Each run of tests/e2e/run.mjs marks its environment, so every process it starts (the driver, the
// program, the program's service, a test's own helpers) carries the mark, wherever it was reparented.
export const RUN_MARK = 'VOXLANE_E2E_RUN';

// The processes of this run but the runner itself and a sound server a test started in place of the
// desktop's (it serves the tests after it; the desktop's end stops it): their ids.
export function runProcesses(mark = process.env[RUN_MARK]) {
  if (!mark) return [];
  const wanted = `${RUN_MARK}=${mark}`;
  return pickProcesses((pid, exe) =>
    pid !== process.pid && !exe.endsWith('/pulseaudio') && read(pid, 'environ').includes(wanted) ? pid : undefined);
}

// Ends what a failed test left running (a program whose driver died holds its single-instance name and
// its service's port, and every later test would meet it), and waits until it is gone.
export async function endRunProcesses() {
  for (const pid of runProcesses()) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone already
    }
  }
  await eventually(() => runProcesses().length === 0, "the run's processes to end", 10000).catch(() => undefined);
}
