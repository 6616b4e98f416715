// Real recognition: each recording is written as a WAV into a private temporary folder and read by
// Debian's pocketsphinx_continuous with the en-us model. The decoder kept loaded in recognizer/ is
// faster but hears the program's own test sentence less reliably, so the service stays on the
// program until that recogniser matches its accuracy.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { modelFolder } from './recognizer/recognizer.mjs';

const PROGRAM = '/usr/bin/pocketsphinx_continuous';

function model() {
  const dir = modelFolder();
  return { hmm: path.join(dir, 'en-us'), lm: path.join(dir, 'en-us.lm.bin'), dict: path.join(dir, 'cmudict-en-us.dict') };
}

// The missing files, none when recognition can run.
export function recognitionMissing() {
  const m = model();
  return [PROGRAM, m.hmm, m.lm, m.dict].filter((f) => !fs.existsSync(f));
}

// Nothing to warm: the program loads its model for each recording.
export function startRecognition() {}

// The words heard in 16-bit mono PCM at `rate`.
export async function recognize(pcm, rate = 16000) {
  const dir = await fs.promises.mkdtemp(path.join(os.tmpdir(), 'voxlane-recognize-'));
  const wav = path.join(dir, 'recording.wav');
  try {
    await fs.promises.writeFile(wav, pcmToWav(pcm, rate), { mode: 0o600 });
    const m = model();
    const args = ['-infile', wav, '-hmm', m.hmm, '-lm', m.lm, '-dict', m.dict, '-samprate', String(rate), '-logfn', '/dev/null'];
    return await new Promise((resolve, reject) => {
      execFile(PROGRAM, args, { maxBuffer: 1 << 20 }, (err, stdout) => {
        if (err) reject(new Error(`pocketsphinx_continuous failed: ${err.message}`));
        else resolve(stdout.split('\n').map((l) => l.trim()).filter(Boolean).join(' '));
      });
    });
  } finally {
    await fs.promises.rm(dir, { recursive: true, force: true });
  }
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
