// Start-up figures of the real program next to a bare WebKitGTK window on an empty page:
//   - time from process start to the main page's first paint (the program: the page's first
//     contentful paint; the bare window: its first frame after the load), and to the page's load end;
//   - memory at idle: PSS summed over the process and its children (the web and network processes).
// Run inside the headless desktop after a build:
//   scripts/test-env node bench/startup/measure.mjs [build/test] [runs]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../../tests/e2e/lib/driver.mjs';

const build = path.resolve(process.argv[2] ?? 'build/test');
const runs = Number(process.argv[3] ?? 5);
const program = path.join(build, 'voxlane');
const minimal = path.join(build, 'bench/startup/bench_minimal_webkit_window');
const idleMs = 10000;

const clockTicks = 100; // USER_HZ on Linux
const bootTimeMs = Number(/btime (\d+)/.exec(fs.readFileSync('/proc/stat', 'utf8'))[1]) * 1000;

function stat(pid) {
  const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const rest = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return { ppid: Number(rest[1]), startMs: bootTimeMs + (Number(rest[19]) * 1000) / clockTicks };
}

function descendants(root) {
  const parents = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      parents.set(Number(name), stat(name).ppid);
    } catch {
      // gone meanwhile
    }
  }
  const all = [root];
  for (let i = 0; i < all.length; i++) for (const [pid, ppid] of parents) if (ppid === all[i]) all.push(pid);
  return all;
}

function pssKiB(root) {
  let total = 0;
  for (const pid of descendants(root)) {
    try {
      total += Number(/^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freshEnv() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-bench-'));
  return { home, env: { ...process.env, XDG_DATA_HOME: home, NO_AT_BRIDGE: '1' } };
}

// Starts a program directly and resolves once `ready` matches its output, with the process.
function startUntil(file, args, env, stream, ready) {
  return new Promise((resolve, reject) => {
    const child = spawn(file, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${file} did not get ready:\n${text}`)), 60000);
    child[stream].on('data', (chunk) => {
      text += chunk;
      const m = ready.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve({ child, match: m });
      }
    });
    child.on('exit', (code) => reject(new Error(`${file} exited with ${code}:\n${text}`)));
  });
}

async function stop(child) {
  child.removeAllListeners('exit');
  child.kill('SIGTERM');
  await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
}

async function programPaint() {
  const { home, env } = freshEnv();
  const s = await startSession({ program, env: { XDG_DATA_HOME: home, NO_AT_BRIDGE: '1' } });
  try {
    await s.switchTo('main');
    const t = await s.browser.execute(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
      return { origin: performance.timeOrigin, fcp: fcp ? fcp.startTime : null, load: nav ? nav.loadEventEnd : null };
    });
    const pid = descendants(s.driver.pid).find((p) => {
      try {
        return fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim() === 'voxlane';
      } catch {
        return false;
      }
    });
    const start = stat(pid).startMs;
    return { paint: t.fcp === null ? NaN : t.origin + t.fcp - start, load: t.origin + t.load - start };
  } finally {
    await s.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

async function minimalPaint() {
  const { home, env } = freshEnv();
  const { child, match } = await startUntil(minimal, [], env, 'stdout', /painted ([\d.]+) loaded ([\d.]+)/);
  const start = stat(child.pid).startMs;
  const figures = { paint: Number(match[1]) - start, load: Number(match[2]) - start, child };
  return { figures, home };
}

async function idlePss(startIt) {
  const { child, home } = await startIt();
  await sleep(idleMs);
  const kib = pssKiB(child.pid);
  await stop(child);
  fs.rmSync(home, { recursive: true, force: true });
  return kib;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const result = { program: { paint: [], load: [], pss: [] }, minimal: { paint: [], load: [], pss: [] } };
for (let i = 0; i < runs; i++) {
  const p = await programPaint();
  result.program.paint.push(p.paint);
  result.program.load.push(p.load);
  const { figures, home } = await minimalPaint();
  result.minimal.paint.push(figures.paint);
  result.minimal.load.push(figures.load);
  await stop(figures.child);
  fs.rmSync(home, { recursive: true, force: true });
}
for (let i = 0; i < Math.min(runs, 3); i++) {
  result.program.pss.push(
    await idlePss(async () => {
      const { home, env } = freshEnv();
      const { child } = await startUntil(program, [], env, 'stderr', /Keyboard capture deferred/);
      return { child, home };
    }),
  );
  result.minimal.pss.push(
    await idlePss(async () => {
      const { figures, home } = await minimalPaint();
      return { child: figures.child, home };
    }),
  );
}

const row = (name, r) =>
  `${name.padEnd(22)} ${median(r.paint).toFixed(0).padStart(8)} ms ${median(r.load).toFixed(0).padStart(8)} ms ` +
  `${(median(r.pss) / 1024).toFixed(1).padStart(8)} MiB`;
console.log(`medians of ${runs} starts (PSS: ${Math.min(runs, 3)} starts, ${idleMs / 1000} s idle)`);
console.log(`${''.padEnd(22)} ${'paint'.padStart(11)} ${'load end'.padStart(11)} ${'PSS'.padStart(12)}`);
console.log(row('voxlane', result.program));
console.log(row('bare WebKitGTK window', result.minimal));
console.log(JSON.stringify(result));
