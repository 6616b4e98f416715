// Start-up figures of the real program next to a bare WebKitGTK window on an empty page.
//
// Run inside the headless desktop after a build:
//   scripts/test-env node bench/startup/measure.mjs [build dir, default build/test] [runs, default 5]
//
// Both sides are measured the same way, without WebDriver automation:
//   - each is started directly by this script, with a fresh XDG_DATA_HOME (no database, no web storage);
//   - each prints one line once its (main) page has loaded and the first frame after the load has been
//     drawn: `painted <ms since the epoch> loaded <load event end, ms since the epoch>`. Both use the same
//     probe (src/framework/first_paint_report.cpp: the second requestAnimationFrame after the load), the
//     program when started with --report-first-paint, the bare window always;
//   - "paint" and "load end" are counted from the moment just before the process was spawned;
//   - idle memory is the PSS summed over the process and its children (web and network processes),
//     read after the window has painted and then idled for `idleMs`.
// The table shows medians; the last lines give the program's figures as multiples of the bare window's
// (start = paint time, idle memory = PSS), the figures to compare across changes, with the core count.
// A side that does not report within a minute stops the script with an error, never a NaN.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const build = path.resolve(process.argv[2] ?? 'build/test');
const runs = Number(process.argv[3] ?? 5);
const idleRuns = Math.min(runs, 3);
const idleMs = 10000;
const readyTimeoutMs = 60000;

const sides = [
  { name: 'voxlane', file: path.join(build, 'voxlane'), args: ['--report-first-paint'] },
  { name: 'bare WebKitGTK window', file: path.join(build, 'bench/startup/bench_minimal_webkit_window'), args: [] },
];

const nowMs = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The process and all its descendants (WebKit's web and network processes are children).
function descendants(root) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const text = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(text.slice(text.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  const all = [root];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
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

// Where the memory is, per process of the tree: PSS and its anonymous and file-backed shares, in KiB.
function breakdown(root) {
  const rows = [];
  for (const pid of descendants(root)) {
    try {
      const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
      const name = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      rows.push({ name, pss: field('Pss'), anon: field('Pss_Anon'), file: field('Pss_File') });
    } catch {
      // gone meanwhile
    }
  }
  return rows;
}

// Starts one side and resolves with its figures once it has reported its first frame.
function start(side) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-bench-'));
  const env = { ...process.env, XDG_DATA_HOME: home, NO_AT_BRIDGE: '1' };
  return new Promise((resolve, reject) => {
    const startMs = nowMs();
    const child = spawn(side.file, side.args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    const fail = (why) => {
      child.kill('SIGKILL');
      fs.rmSync(home, { recursive: true, force: true });
      reject(new Error(`${side.name}: ${why}\nstdout:\n${out}\nstderr (end):\n${err.slice(-4000)}`));
    };
    const timer = setTimeout(() => fail('no first-frame report within a minute'), readyTimeoutMs);
    child.stderr.on('data', (chunk) => (err += chunk));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /painted ([\d.]+) loaded ([\d.]+)/.exec(out);
      if (!m) return;
      clearTimeout(timer);
      child.removeAllListeners('exit');
      resolve({ child, home, paint: Number(m[1]) - startMs, load: Number(m[2]) - startMs });
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      fail(`exited with ${code} before reporting`);
    });
  });
}

async function stop({ child, home }) {
  if (child.exitCode === null && child.signalCode === null) {
    const exited = new Promise((r) => child.once('exit', r));
    child.kill('SIGTERM');
    await exited;
  }
  fs.rmSync(home, { recursive: true, force: true });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const figures = sides.map(() => ({ paint: [], load: [], pss: [] }));
for (let i = 0; i < runs; i++) {
  for (const [k, side] of sides.entries()) {
    const run = await start(side);
    try {
      figures[k].paint.push(run.paint);
      figures[k].load.push(run.load);
      if (i < idleRuns) {
        await sleep(idleMs);
        figures[k].pss.push(pssKiB(run.child.pid));
        figures[k].processes = breakdown(run.child.pid);
      }
    } finally {
      await stop(run);
    }
  }
}

const [program, bare] = figures.map((f) => ({
  paint: median(f.paint),
  load: median(f.load),
  pss: median(f.pss) / 1024,
}));
const row = (name, f) =>
  `${name.padEnd(22)} ${f.paint.toFixed(0).padStart(8)} ms ${f.load.toFixed(0).padStart(8)} ms ` +
  `${f.pss.toFixed(1).padStart(8)} MiB`;
console.log(`medians of ${runs} starts (PSS: ${idleRuns} starts, ${idleMs / 1000} s idle), ${os.availableParallelism()} cores, load ${os.loadavg()[0].toFixed(1)}`);
console.log(`${''.padEnd(22)} ${'paint'.padStart(11)} ${'load end'.padStart(11)} ${'PSS'.padStart(12)}`);
console.log(row(sides[0].name, program));
console.log(row(sides[1].name, bare));
const mib = (kib) => (kib / 1024).toFixed(1);
for (const [k, side] of sides.entries())
  for (const p of figures[k].processes ?? [])
    console.log(`  ${side.name.padEnd(22)} ${p.name.padEnd(16)} PSS ${mib(p.pss).padStart(6)} MiB (anonymous ${mib(p.anon)}, files ${mib(p.file)})`);
console.log(`start ratio (paint): ${(program.paint / bare.paint).toFixed(2)}`);
console.log(`idle memory ratio (PSS): ${(program.pss / bare.pss).toFixed(2)}`);
console.log(JSON.stringify({ cores: os.availableParallelism(), load: os.loadavg()[0], runs, idleMs, sides: sides.map((s) => s.name), figures }));
