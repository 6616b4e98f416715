// Real recognition for --recognize: the received PCM is written as a WAV and read by Debian's
// pocketsphinx_continuous with the en-us model, whose paths are given explicitly.
// VOXLANE_STANDIN_SPHINX_MODEL moves the model folder (tests use it to see the refusal).
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const PROGRAM = '/usr/bin/pocketsphinx_continuous';

function model() {
  const dir = process.env.VOXLANE_STANDIN_SPHINX_MODEL ?? '/usr/share/pocketsphinx/model/en-us';
  return { hmm: path.join(dir, 'en-us'), lm: path.join(dir, 'en-us.lm.bin'), dict: path.join(dir, 'cmudict-en-us.dict') };
}

// The missing files, none when recognition can run.
export function recognitionMissing() {
  const m = model();
  return [PROGRAM, m.hmm, m.lm, m.dict].filter((f) => !fs.existsSync(f));
}

export function pcmToWav(pcm, rate) {
  const h = Buffer.alloc(44);
  h.write('RIFF', 0);
  h.writeUInt32LE(pcm.length + 36, 4);
  h.write('WAVEfmt ', 8);
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20);
  h.writeUInt16LE(1, 22);
  h.writeUInt32LE(rate, 24);
  h.writeUInt32LE(rate * 2, 28);
  h.writeUInt16LE(2, 32);
  h.writeUInt16LE(16, 34);
  h.write('data', 36);
  h.writeUInt32LE(pcm.length, 40);
  return Buffer.concat([h, pcm]);
}

// The words heard in 16-bit mono PCM at `rate`; the WAV stays at `wavFile` for the test to read.
export function recognize(pcm, rate, wavFile) {
  fs.writeFileSync(wavFile, pcmToWav(pcm, rate));
  const m = model();
  const args = ['-infile', wavFile, '-hmm', m.hmm, '-lm', m.lm, '-dict', m.dict, '-samprate', String(rate), '-logfn', '/dev/null'];
  return new Promise((resolve, reject) => {
    execFile(PROGRAM, args, { maxBuffer: 1 << 20 }, (err, stdout) => {
      if (err) reject(new Error(`pocketsphinx_continuous failed: ${err.message}`));
      else resolve(stdout.split('\n').map((l) => l.trim()).filter(Boolean).join(' '));
    });
  });
}
