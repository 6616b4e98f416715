// The web interface's audio conversions on a 60 s recording at 16 kHz (960,000 samples): bytes to
// samples, samples to bytes, and the WAV file, each timed in Node. Not run by CI.
//
//   node bench/web/pcm_bench.mjs [runs]        (needs web/node_modules: scripts/setup)
//
// Aim: under 20 ms each. Node 20.20, 8-core Xeon at 2.0 GHz shared with other builds, medians of 30:
// pcm16ToFloat32 6.2 ms, float32ToPcm16 7.6 ms, encodeWav 13.6 ms.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '../../web');
const ts = createRequire(join(web, 'package.json'))('typescript');
const source = readFileSync(join(web, 'lib/audio/pcm.ts'), 'utf8');
const js = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } }).outputText;
const { pcm16ToFloat32, float32ToPcm16, encodeWav } = await import(`data:text/javascript,${encodeURIComponent(js)}`);

const RATE = 16000;
const SAMPLES = 60 * RATE;
const runs = Number(process.argv[2] ?? 30);

// Speech-like test audio: a few tones and some noise.
const view = new DataView(new ArrayBuffer(SAMPLES * 2));
for (let i = 0; i < SAMPLES; i++) {
  const t = i / RATE;
  const v = 0.3 * Math.sin(2 * Math.PI * 220 * t) + 0.2 * Math.sin(2 * Math.PI * 1250 * t) + 0.05 * (Math.random() - 0.5);
  view.setInt16(i * 2, Math.round(v * 32767), true);
}
const pcm = view.buffer;
const samples = pcm16ToFloat32(pcm);

function time(name, fn) {
  for (let i = 0; i < 5; i++) fn();
  const ms = [];
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint();
    fn();
    ms.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  ms.sort((a, b) => a - b);
  const median = ms[Math.floor(ms.length / 2)];
  console.log(`${name.padEnd(16)} median ${median.toFixed(2)} ms  min ${ms[0].toFixed(2)} ms  max ${ms.at(-1).toFixed(2)} ms`);
}

console.log(`node ${process.version}, ${os.availableParallelism()} cores (${os.cpus()[0]?.model ?? 'unknown'}), ${SAMPLES} samples, ${runs} runs`);
time('pcm16ToFloat32', () => pcm16ToFloat32(pcm));
time('float32ToPcm16', () => float32ToPcm16(samples));
time('encodeWav', () => encodeWav(samples, RATE));
