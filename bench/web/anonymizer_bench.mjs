// The training-data anonymiser (anonymizeFields over a raw and a formatted text) on long dictations of
// about 2,000 words each: plain prose, prose full of personal data, and number-rich prose without
// commas between the numbers, where the street-address patterns backtrack the most. Timed in Node.
// Not run by CI.
//
//   node bench/web/anonymizer_bench.mjs [runs]        (needs web/node_modules: scripts/setup)
//
// Aim: under 50 ms per submission. Node 20.20, 8-core Xeon at 2.0 GHz shared with other builds,
// medians of 30: plain 2.9 ms, personal data 18.3 ms, number-rich 2.5 ms (2.2 s with the plain search).
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '../../web');
const ts = createRequire(join(web, 'package.json'))('typescript');
const out = mkdtempSync(join(os.tmpdir(), 'anonymizer-bench-'));
for (const name of ['anonymizer', 'fictionalValues']) {
  const source = readFileSync(join(web, `lib/training/${name}.ts`), 'utf8');
  const js = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } }).outputText;
  writeFileSync(join(out, `${name}.mjs`), js.replace("from './fictionalValues'", "from './fictionalValues.mjs'"));
}
const { anonymizeFields, resetReplacementCache } = await import(pathToFileURL(join(out, 'anonymizer.mjs')).href);
rmSync(out, { recursive: true, force: true });

const runs = Number(process.argv[2] ?? 30);
const words = (text) => text.split(/\s+/).filter(Boolean).length;
const repeatTo = (sentences, count) => {
  const parts = [];
  for (let i = 0; words(parts.join(' ')) < count; i++) parts.push(sentences[i % sentences.length].replaceAll('#', String(i)));
  return parts.join(' ');
};

const plain = repeatTo([
  'We went through the release plan again and agreed that the testing phase needs another week.',
  'The team wants to look at the open questions first and then decide how to split the remaining work.',
  'Please make sure the notes from this morning are shared with everyone before the end of the day.',
  'It would help if the first draft of the report was ready so that we can review it together tomorrow.',
], 2000);
const personal = repeatTo([
  'Hello Margaret, please call me on +1 212 555 01#7 or write to margaret.# @example.com today.'.replace(' @', '@'),
  'My name is Grace Hopper and my address is 4# Evergreen Terrace, Springfield, OR 97403 since 2021-03-04.',
  'The card 4111-1111-1111-1111 and the number 123-45-6789 were sent on March 3, 2021 to Dr. Alan Turing.',
  'Sehr geehrter Herr Müller, ich wohne in Hauptstraße #, 10115 Berlin und bin unter 030 2345678 erreichbar.',
], 2000);
const numbers = repeatTo([
  'Order 1# has 12 items in 3 boxes at 45 dollars and ships in 7 days from store 88 on the main road',
  'then 24 more units arrive by 9 and 17 go back with 6 left for the 2 stores in the first district',
  'and lot 3# holds 250 parts across 14 shelves while bay 5 waits for 31 pallets and 8 crates today',
], 2000);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

console.log(`cores ${os.availableParallelism()}, ${os.cpus()[0]?.model ?? 'unknown CPU'}, node ${process.version}, ${runs} runs`);
for (const [name, text] of [['plain', plain], ['personal data', personal], ['number-rich', numbers]]) {
  const times = [];
  let found;
  for (let i = 0; i < runs + 3; i++) {
    const start = performance.now();
    resetReplacementCache();
    found = anonymizeFields({ rawText: text, formattedText: text });
    if (i >= 3) times.push(performance.now() - start);
  }
  console.log(
    `${name.padEnd(14)} ${words(text)} words x2: median ${median(times).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms, ` +
      `${found.totalReplacementCount} replacements`,
  );
}
