// The recogniser's word error rate and decoding cost on espeak-ng speech, for the settings in use
// and for candidates beside them, and for the one-process-per-recording pocketsphinx_continuous
// that the service ran before.
//   node bench/service/recognition_accuracy.mjs [--old] [--candidates[=PATTERN]] [--whole] [--quick]
// --old adds pocketsphinx_continuous; --candidates adds the decoder settings tried against the chosen
// ones (those whose name matches PATTERN); --whole also decodes every candidate's recordings uncut; --quick takes every second sentence
// in three of the voices. Every sentence is decoded twice: as espeak-ng's 16 kHz output, and as the
// program uploads it from the test desktop's microphone (tests/standin/test/speech.mjs, `capture`).
// Prints, per row: the word error rate over all sentences of each, decoder CPU seconds per second
// of speech (the decoder process and its children), and the worst sentence's wall time beside its
// length.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { DECODER_SETTINGS, Recognizer, modelFolder } from '../../service/lib/recognizer/recognizer.mjs';
import { pcmToWav } from '../../service/lib/recognize.mjs';
import { SENTENCES, VOICES } from './corpus.mjs';
import { say, seconds, wordErrors } from '../../tests/standin/test/speech.mjs';

const argv = new Set(process.argv.slice(2).map((a) => a.replace(/=.*/, '')));
const pattern = new RegExp(process.argv.find((a) => a.startsWith('--candidates='))?.slice('--candidates='.length) ?? '');

const CANDIDATES = {
  'pocketsphinx defaults': {},
  'no fwdflat': { '-fwdflat': false },
  'ds 2, topn 2': { '-ds': 2, '-topn': 2 },
  'ds 2, topn 2, no fwdflat': { '-ds': 2, '-topn': 2, '-fwdflat': false },
  'ds 2, topn 2, narrow beams': { '-ds': 2, '-topn': 2, '-beam': 1e-30, '-wbeam': 1e-20, '-pbeam': 1e-30 },
  'maxhmmpf 3000, maxwpf 5': { '-maxhmmpf': 3000, '-maxwpf': 5 },
  'maxhmmpf 2000, maxwpf 5, no fwdflat': { '-maxhmmpf': 2000, '-maxwpf': 5, '-fwdflat': false },
  'maxhmmpf 3000, maxwpf 5, pl_window 5': { '-maxhmmpf': 3000, '-maxwpf': 5, '-pl_window': 5 },
  'maxhmmpf 1500, maxwpf 5': { '-maxhmmpf': 1500, '-maxwpf': 5 },
  'maxhmmpf 10000, maxwpf 5, pl_window 5': { '-maxhmmpf': 10000, '-maxwpf': 5, '-pl_window': 5 },
  'maxwpf 5, pl_window 5': { '-maxwpf': 5, '-pl_window': 5 },
};

// CPU seconds of a process (utime, stime) and of its waited-for children (cutime, cstime), in
// clock ticks of 1/100 s.
function cpuSeconds(pid, { own = true } = {}) {
  const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ').map(Number);
  return ((own ? f[11] + f[12] : 0) + f[13] + f[14]) / 100;
}

function score(clips, heard, key) {
  let errors = 0;
  let total = 0;
  for (const [i, c] of clips.entries()) {
    const e = wordErrors(c.text, heard[key][i]);
    errors += e.errors;
    total += e.words;
  }
  return errors / total;
}

async function runRecognizer(clips, settings, split) {
  // No stall limit: the rows run side by side on a machine that may be busy.
  const recognizer = new Recognizer({ settings, split: split ? {} : { pauseMs: 1e9, longMs: 1e9 }, limitMs: () => 3600e3 });
  await recognizer.start();
  const pid = recognizer.process.child.pid;
  const before = cpuSeconds(pid);
  const heard = { pcm: [], captured: [] };
  let worst = { wall: 0 };
  for (const c of clips)
    for (const key of RENDITIONS) {
      const t0 = performance.now();
      heard[key].push(await recognizer.recognize(c[key]));
      const wall = (performance.now() - t0) / 1000;
      if (wall > worst.wall) worst = { wall, length: seconds(c[key]) };
    }
  const cpu = cpuSeconds(pid) - before;
  recognizer.close();
  return { heard, cpu, worst };
}

function runOld(clips) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-old-'));
  const m = modelFolder();
  const one = (pcm, i) => new Promise((resolve, reject) => {
    const wav = path.join(dir, `${i}.wav`);
    fs.writeFileSync(wav, pcmToWav(pcm, 16000));
    const t0 = performance.now();
    execFile('/usr/bin/pocketsphinx_continuous', ['-infile', wav, '-hmm', path.join(m, 'en-us'), '-lm', path.join(m, 'en-us.lm.bin'),
      '-dict', path.join(m, 'cmudict-en-us.dict'), '-samprate', '16000', '-logfn', '/dev/null'], (err, stdout) => {
      if (err) reject(err);
      else resolve({ text: stdout.split('\n').map((l) => l.trim()).filter(Boolean).join(' '), wall: (performance.now() - t0) / 1000 });
    });
  });
  return (async () => {
    const heard = { pcm: [], captured: [] };
    let worst = { wall: 0 };
    const children0 = cpuSeconds(process.pid, { own: false });
    for (const [i, c] of clips.entries())
      for (const key of RENDITIONS) {
        const r = await one(c[key], i);
        heard[key].push(r.text);
        if (r.wall > worst.wall) worst = { wall: r.wall, length: seconds(c[key]) };
      }
    fs.rmSync(dir, { recursive: true, force: true });
    return { heard, cpu: cpuSeconds(process.pid, { own: false }) - children0, worst };
  })();
}

const RENDITIONS = ['pcm', 'captured'];
const clips = [];
const quick = argv.has('--quick');
for (const [voice, speed] of quick ? VOICES.slice(0, 3) : VOICES)
  for (const text of quick ? SENTENCES.filter((_, i) => i % 2 === 0) : SENTENCES)
    clips.push({ text, voice, speed, pcm: say(text, { voice, speed }), captured: say(text, { voice, speed, capture: true }) });
const speech = clips.reduce((s, c) => s + seconds(c.pcm) + seconds(c.captured), 0);
console.log(`${clips.length} sentences, ${speech.toFixed(1)} s of speech; ${os.availableParallelism()} processors, load ${os.loadavg()[0].toFixed(1)}`);

const rows = [];
if (argv.has('--old')) rows.push(['pocketsphinx_continuous per recording', () => runOld(clips)]);
rows.push(['in use, split at pauses', () => runRecognizer(clips, DECODER_SETTINGS, true)]);
if (argv.has('--candidates'))
  for (const [name, settings] of Object.entries(CANDIDATES).filter(([name]) => pattern.test(name))) {
    rows.push([`${name}, split`, () => runRecognizer(clips, settings, true)]);
    if (!argv.has('--whole')) continue;
    rows.push([`${name}, whole`, () => runRecognizer(clips, settings, false)]);
  }
// The rows run side by side, at most one per processor.
const results = new Array(rows.length);
let next = 0;
await Promise.all(Array.from({ length: Math.min(rows.length, os.availableParallelism()) }, async () => {
  while (next < rows.length) {
    const i = next++;
    const r = (results[i] = await rows[i][1]());
    const wer = (key) => `${(score(clips, r.heard, key) * 100).toFixed(1)} %`;
    console.log(`${rows[i][0]}: WER ${wer('pcm')} espeak-ng, ${wer('captured')} captured, ${(r.cpu / speech).toFixed(3)} CPU-s per s, worst ${r.worst.wall.toFixed(2)} s for ${r.worst.length.toFixed(1)} s`);
  }
}));
console.log(`load ${os.loadavg()[0].toFixed(1)}`);
