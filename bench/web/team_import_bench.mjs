// The invite dialog's address import on 5,000 addresses: a CSV text file, an .xlsx and an .xls
// spreadsheet (written by the spreadsheet reader itself), each read and merged into the rows, timed
// in Node. Not run by CI.
//
//   node bench/web/team_import_bench.mjs [runs]   (needs web/node_modules: scripts/setup)
//
// Aim: under 500 ms each. Node 20.20, 8-core EPYC at a load average near 9, medians of 10: text
// 5.7 ms, xlsx 44.9 ms, xls 142.6 ms; near 25 (other builds): 21 ms, 134 ms and 537 ms. The old binary
// format is the reader's slow path; reading only the first sheet, densely, took it from about 900 ms
// at the higher load.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '../../web');
const require = createRequire(join(web, 'package.json'));
const ts = require('typescript');
const XLSX = require('xlsx');
const source = readFileSync(join(web, 'pages/teams/importAddresses.ts'), 'utf8');
// The module loads the reader by its package name, which a data: module cannot resolve.
const reader = pathToFileURL(join(web, 'node_modules/xlsx/xlsx.mjs')).href;
const js = ts
  .transpileModule(source, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } })
  .outputText.replace("import('xlsx')", `import('${reader}')`);
const { addressesFromText, addressesFromSpreadsheet, mergeImported } = await import(`data:text/javascript,${encodeURIComponent(js)}`);

const COUNT = 5000;
const runs = Number(process.argv[2] ?? 10);
const people = Array.from({ length: COUNT }, (_, i) => [`Person ${i}`, `"Person.${i}@Example.com"`, i % 7 === 0 ? 'dup@example.com' : '']);
const text = people.map((row) => row.join(';')).join('\r\n');
const sheet = (bookType) => {
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(people.map(([n, a, d]) => [n, a.replaceAll('"', ''), d])), 'People');
  return XLSX.write(book, { type: 'array', bookType });
};
const xlsx = sheet('xlsx');
const xls = sheet('biff8');
const rows = ['typed@example.com', ''];

async function time(name, fn) {
  for (let i = 0; i < 2; i++) await fn();
  const ms = [];
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint();
    await fn();
    ms.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  ms.sort((a, b) => a - b);
  const median = ms[Math.floor(ms.length / 2)];
  console.log(`${name.padEnd(6)} median ${median.toFixed(1)} ms  min ${ms[0].toFixed(1)} ms  max ${ms.at(-1).toFixed(1)} ms`);
}

console.log(`node ${process.version}, ${os.availableParallelism()} cores (${os.cpus()[0]?.model ?? 'unknown'}), ${COUNT} rows, ${runs} runs`);
const check = mergeImported(rows, addressesFromText(text));
if (check.rows.length !== COUNT + 2) throw new Error(`expected ${COUNT + 2} rows, got ${check.rows.length}`);
await time('text', () => mergeImported(rows, addressesFromText(text)));
await time('xlsx', async () => mergeImported(rows, await addressesFromSpreadsheet(xlsx)));
await time('xls', async () => mergeImported(rows, await addressesFromSpreadsheet(xls)));
