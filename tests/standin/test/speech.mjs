// Spoken test sentences made with espeak-ng: 16 kHz mono s16le, as the program sends a recording.
// sox without dither (-D) makes the same samples every time.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const RATE = 16000;

// espeak-ng's own voice unless `voice` is given; its slower pace suits the small model.
export function say(text, { voice, speed = 140 } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-say-'));
  try {
    const wav = path.join(dir, 'say.wav');
    execFileSync('espeak-ng', [...(voice ? ['-v', voice] : []), '-s', String(speed), '-w', wav, text]);
    return execFileSync('sox', ['-D', wav, '-t', 'raw', '-r', String(RATE), '-e', 'signed-integer', '-b', '16', '-c', '1', '-L', '-'],
      { maxBuffer: 1 << 28 });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

export const seconds = (pcm) => pcm.length / 2 / RATE;

// The words of a text as a recogniser writes them: lower case, no punctuation.
export const words = (text) => text.toLowerCase().replace(/[^a-z' ]+/g, ' ').split(/\s+/).filter(Boolean);

// Word edit distance between what was said and what was heard.
export function wordErrors(said, heard) {
  const a = words(said);
  const b = words(heard);
  let prev = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const row = [i];
    for (let j = 1; j <= b.length; j++)
      row[j] = Math.min(prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    prev = row;
  }
  return { errors: prev[b.length], words: a.length };
}
