// The history's icon lookup (getAppIcon) over 10,000 names as the entries give them: exact names,
// bundle ids, names found only by the containment search, and names no key fits, which walk the
// whole table. Timed in Node. Not run by CI.
//
//   node bench/web/app_icon_bench.mjs [runs]        (needs web/node_modules: scripts/setup)
//
// Aim: under 20 ms for the 10,000.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '../../web');
const ts = createRequire(join(web, 'package.json'))('typescript');
const out = mkdtempSync(join(os.tmpdir(), 'app-icon-bench-'));
for (const name of ['appIconImages', 'appIconTable', 'getAppIcon']) {
  const source = readFileSync(join(web, `pages/history/${name}.ts`), 'utf8');
  const js = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } }).outputText;
  writeFileSync(join(out, `${name}.mjs`), js.replace(/from '\.\/(\w+)'/g, "from './$1.mjs'"));
}
const { getAppIcon } = await import(pathToFileURL(join(out, 'getAppIcon.mjs')).href);
rmSync(out, { recursive: true, force: true });

const runs = Number(process.argv[2] ?? 30);
// [name, bundle id]: a quarter each of exact names, bundle ids, containment finds and misses.
const kinds = [
  (i) => [['Slack', 'firefox', 'Visual Studio Code', 'Bücher'][i % 4]],
  (i) => [`App ${i}`, ['com.apple.iBooksX', 'WindowsTerminal.exe', 'com.google.Chrome'][i % 3]],
  (i) => [['msedge', 'WINWORD', 'ms-teams', 'gnome-terminal-server'][i % 4]],
  (i) => [`unknown-tool-${i}`],
];
const inputs = Array.from({ length: 10_000 }, (_, i) => kinds[i % 4](i));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const times = [];
let found = 0;
for (let run = 0; run < runs + 3; run++) {
  found = 0;
  const start = performance.now();
  for (const [name, bundle] of inputs) if (getAppIcon(name, bundle) !== undefined) found++;
  if (run >= 3) times.push(performance.now() - start);
}
console.log(
  `10,000 lookups: median ${median(times).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms, ${found} found`,
);
