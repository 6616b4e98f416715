// The statistics page's work for a year's range of 5,000 records: the own figures and the daily
// series (computeOwnStatistics), then the chart's scale, grid and 366 bars (chartScaleTop, gridLines,
// layoutBars), as the page does after each load. Timed in Node. Not run by CI.
//
//   node bench/web/statistics_bench.mjs [runs]        (needs web/node_modules: scripts/setup)
//
// Aim: under 20 ms for the whole.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '../../web');
const ts = createRequire(join(web, 'package.json'))('typescript');
const out = mkdtempSync(join(os.tmpdir(), 'statistics-bench-'));
for (const name of ['pages/statistics/statisticsSummary', 'pages/statistics/chartGeometry', 'pages/statistics/rangePresets', 'lib/savedTime']) {
  const source = readFileSync(join(web, `${name}.ts`), 'utf8');
  const js = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } }).outputText;
  mkdirSync(join(out, dirname(name)), { recursive: true });
  writeFileSync(join(out, `${name}.mjs`), js.replace(/from '(\.{1,2}\/[^']+)'/g, "from '$1.mjs'"));
}
const { computeOwnStatistics } = await import(pathToFileURL(join(out, 'pages/statistics/statisticsSummary.mjs')).href);
const { chartScaleTop, gridLines, layoutBars } = await import(pathToFileURL(join(out, 'pages/statistics/chartGeometry.mjs')).href);
rmSync(out, { recursive: true, force: true });

const runs = Number(process.argv[2] ?? 30);
const range = { start: new Date(2025, 0, 1), end: new Date(2025, 11, 31, 23, 59, 59, 999) };
const words = 'the quick brown fox jumps over the lazy dog and then writes a short note about it'.split(' ');
// 5,000 records spread over the year, 5 to 80 words each, some without a duration.
const records = Array.from({ length: 5_000 }, (_, i) => {
  const when = new Date(2025, 0, 1 + ((i * 7919) % 365), (i * 13) % 24, (i * 31) % 60);
  const count = 5 + ((i * 37) % 76);
  const text = Array.from({ length: count }, (_, k) => words[(i + k) % words.length]).join(' ');
  return { timestamp: when.toISOString(), formatted_text: text, raw_text: text, duration_seconds: i % 10 === 0 ? 0 : count / 2.5 };
});

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const times = [];
let bars = 0;
for (let run = 0; run < runs + 3; run++) {
  const start = performance.now();
  const { summary, series } = computeOwnStatistics(records, range);
  const top = chartScaleTop(Math.max(0, ...series.map((day) => day.savedSeconds)));
  gridLines(top);
  bars = layoutBars(series, top).length;
  if (summary.totalDictations !== records.length) throw new Error('records lost');
  if (run >= 3) times.push(performance.now() - start);
}
console.log(`5,000 records over a year, ${bars} bars: median ${median(times).toFixed(2)} ms, min ${Math.min(...times).toFixed(2)} ms, max ${Math.max(...times).toFixed(2)} ms (${runs} runs)`);
