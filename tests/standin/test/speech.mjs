// Spoken test sentences made with espeak-ng: 16 kHz mono s16le, as the program sends a recording.
// sox without dither (-D) makes the same samples every time.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const RATE = 16000;

// The microphone's rate on the test desktop (the pipe source) and the silence the tests' key press
// and release leave around the speech there.
const MIC_RATE = 48000;
const MIC_MARGIN_S = 0.3;

// espeak-ng's own voice unless `voice` is given; its slower pace suits the small model. With
// `capture`, the sentence comes as the program uploads it from the test desktop: played into the
// pipe source at 48 kHz, taken down to 16 kHz by the program's linear interpolation (no low-pass,
// so espeak-ng's highs fold back into the band) and framed by the silence of the key's hold.
export function say(text, { voice, speed = 140, capture = false } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-say-'));
  try {
    const wav = path.join(dir, 'say.wav');
    execFileSync('espeak-ng', [...(voice ? ['-v', voice] : []), '-s', String(speed), '-w', wav, text]);
    const rate = capture ? MIC_RATE : RATE;
    const pcm = execFileSync('sox', ['-D', wav, '-t', 'raw', '-r', String(rate), '-e', 'signed-integer', '-b', '16', '-c', '1', '-L', '-'],
      { maxBuffer: 1 << 28 });
    if (!capture) return pcm;
    const margin = Buffer.alloc(Math.round(MIC_MARGIN_S * RATE) * 2);
    return Buffer.concat([margin, interpolate(pcm, MIC_RATE), margin]);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// s16le PCM at `rate` taken to 16 kHz as the program's recording does: each output sample is the
// straight line between the two input samples around its position.
function interpolate(pcm, rate) {
  const aligned = pcm.byteOffset % 2 === 0 ? pcm : Buffer.from(pcm);
  const source = new Int16Array(aligned.buffer, aligned.byteOffset, aligned.length >> 1);
  const ratio = rate / RATE;
  const out = new Int16Array(Math.ceil(source.length / ratio));
  for (let i = 0; i < out.length; i++) {
    const pos = i * ratio;
    const i0 = Math.min(Math.floor(pos), source.length - 1);
    const i1 = Math.min(i0 + 1, source.length - 1);
    const frac = pos - i0;
    out[i] = Math.round(source[i0] * (1 - frac) + source[i1] * frac);
  }
  return Buffer.from(out.buffer);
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
