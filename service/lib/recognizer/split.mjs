// Cuts a recording at its pauses so that the pieces can be decoded side by side.
// An energy detector on 10 ms frames: a frame is speech when it stands clearly above the recording's
// quietest frames. Every pause of at least `pauseMs` is a cut, in its middle; a piece still longer
// than `longMs` is cut again at its longest pause of at least `shortPauseMs`. Pieces without speech
// are left out.
export const FRAME = 160; // samples at 16 kHz

export const SPLIT_DEFAULTS = { pauseMs: 300, shortPauseMs: 120, longMs: 4000 };

function frameLevels(samples) {
  const n = Math.floor(samples.length / FRAME);
  const levels = new Float64Array(n);
  for (let f = 0; f < n; f++) {
    let sum = 0;
    for (let i = f * FRAME; i < (f + 1) * FRAME; i++) sum += samples[i] * samples[i];
    levels[f] = Math.sqrt(sum / FRAME);
  }
  return levels;
}

function percentile(values, p) {
  if (values.length === 0) return 0;
  const sorted = Float64Array.from(values).sort();
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

// [start, end) frame ranges of the runs of non-speech frames.
function pauses(speech) {
  const runs = [];
  let start = -1;
  for (let f = 0; f <= speech.length; f++) {
    const quiet = f < speech.length && !speech[f];
    if (quiet && start < 0) start = f;
    if (!quiet && start >= 0) {
      runs.push([start, f]);
      start = -1;
    }
  }
  return runs;
}

// The pieces of 16-bit mono PCM (a Buffer) as Buffers that share its memory, in order.
export function splitAtPauses(pcm, options = {}) {
  const { pauseMs, shortPauseMs, longMs } = { ...SPLIT_DEFAULTS, ...options };
  // A Int16Array view needs an even offset; a received message may sit anywhere in its buffer.
  const aligned = pcm.byteOffset % 2 === 0 ? pcm : Buffer.from(pcm);
  const samples = new Int16Array(aligned.buffer, aligned.byteOffset, Math.floor(aligned.length / 2));
  const levels = frameLevels(samples);
  const floor = percentile(levels, 0.1);
  const loud = percentile(levels, 0.95);
  const threshold = Math.max(floor * 3, loud * 0.03, 30);
  const speech = Array.from(levels, (l) => l > threshold);
  const runs = pauses(speech);
  const frames = (ms) => Math.round(ms / 10);

  // Cut points in frames: the middles of the long pauses, then of the longest short pause inside
  // every piece that is still too long.
  let cuts = runs.filter(([a, b]) => b - a >= frames(pauseMs)).map(([a, b]) => (a + b) >> 1);
  for (let changed = true; changed; ) {
    changed = false;
    const bounds = [0, ...cuts, levels.length];
    for (let i = 0; i + 1 < bounds.length; i++) {
      const [from, to] = [bounds[i], bounds[i + 1]];
      if (to - from <= frames(longMs)) continue;
      const inside = runs.filter(([a, b]) => a > from && b < to && b - a >= frames(shortPauseMs));
      if (inside.length === 0) continue;
      const [a, b] = inside.reduce((best, r) => (r[1] - r[0] > best[1] - best[0] ? r : best));
      cuts = [...cuts, (a + b) >> 1].sort((x, y) => x - y);
      changed = true;
      break;
    }
  }

  const bounds = [0, ...cuts, levels.length];
  const pieces = [];
  for (let i = 0; i + 1 < bounds.length; i++) {
    const [from, to] = [bounds[i], bounds[i + 1]];
    if (!speech.slice(from, to).some(Boolean)) continue;
    // The last piece keeps the samples after the last whole frame.
    const end = i + 2 === bounds.length ? pcm.length : to * FRAME * 2;
    pieces.push(pcm.subarray(from * FRAME * 2, end));
  }
  return pieces;
}
