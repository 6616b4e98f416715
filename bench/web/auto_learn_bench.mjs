// The auto-learn edit analysis (analyzeEdit) on a dictated text of 5,000 characters and the same text
// with one word corrected, so every rule runs: once with the texts otherwise equal (the shared start
// and end are skipped), once with the first and last characters changed as well, so the edit
// distance fills the whole table of the two texts. Timed in Node. Not run by CI.
//
//   node bench/web/auto_learn_bench.mjs [runs]        (needs web/node_modules: scripts/setup)
//
// Aim: under 100 ms per analysis.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '../../web');
const ts = createRequire(join(web, 'package.json'))('typescript');
const out = mkdtempSync(join(os.tmpdir(), 'auto-learn-bench-'));
const source = readFileSync(join(web, 'lib/autoLearn/analyzeEdit.ts'), 'utf8');
const js = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } }).outputText;
writeFileSync(join(out, 'analyzeEdit.mjs'), js);
const { analyzeEdit } = await import(pathToFileURL(join(out, 'analyzeEdit.mjs')).href);
rmSync(out, { recursive: true, force: true });

const runs = Number(process.argv[2] ?? 30);
const sentences = [
  'We went through the release plan again and agreed that the testing phase needs another week.',
  'The team wants to look at the open questions first and then decide how to split the remaining work.',
  'Please make sure the notes from this morning are shared with everyone before the end of the day.',
  'It would help if the first draft of the report was ready so that we can review it together tomorrow.',
];
let original = 'Our cubernetes cluster is ready.';
for (let i = 0; original.length < 5000; i++) original += ' ' + sentences[i % sentences.length];
original = original.slice(0, 5000);
const oneWord = original.replace('cubernetes', 'kubernetes');
const bothEnds = 'o' + oneWord.slice(1, -1) + '!';

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

console.log(`cores ${os.availableParallelism()}, ${os.cpus()[0]?.model ?? 'unknown CPU'}, node ${process.version}, ${runs} runs`);
const log = console.log;
for (const [name, edited] of [['one word', oneWord], ['and both ends', bothEnds]]) {
  const times = [];
  let result;
  console.log = () => {};
  for (let i = 0; i < runs + 3; i++) {
    const start = performance.now();
    result = analyzeEdit(original, edited);
    if (i >= 3) times.push(performance.now() - start);
  }
  console.log = log;
  const [correction] = result.corrections;
  console.log(
    `${name.padEnd(14)} ${original.length} and ${edited.length} characters: median ${median(times).toFixed(1)} ms, ` +
      `max ${Math.max(...times).toFixed(1)} ms, learned ${correction ? `${correction.original} -> ${correction.corrected}` : 'nothing'}`,
  );
}
