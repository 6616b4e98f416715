// The hearts that rise from a like button: how many, where each starts, how it flies and when it
// comes and goes. Every number is a fresh draw from `random`.

export interface FloatingHeart {
  id: number;
  x: number;
  y: number;
  size: number;
  travel: number;
  drift: number;
  wobble: number;
  durationMs: number;
  colour: string;
  addAtMs: number;
  removeAtMs: number;
}

const STAGGER_MS = 60;
const JITTER_MS = 40;
const LINGER_MS = 50;

// Shared by every like button, so that hearts of two buttons never share a key.
let nextHeartId = 0;

export function planHearts(x: number, y: number, random: () => number = Math.random): FloatingHeart[] {
  const count = 6 + Math.floor(random() * 4);
  const hearts: FloatingHeart[] = [];
  for (let i = 0; i < count; i++) {
    const heart = {
      id: nextHeartId++,
      x: x + (random() - 0.5) * 16,
      y,
      size: 12 + random() * 14,
      travel: -(y + 80),
      drift: (random() - 0.5) * 100,
      wobble: (random() - 0.5) * 40,
      durationMs: 1200 + random() * 600,
      colour: `hsl(${random() * 10}, ${80 + random() * 20}%, ${55 + random() * 15}%)`,
    };
    const addAtMs = i * STAGGER_MS + random() * JITTER_MS;
    const removeAtMs = i * STAGGER_MS + random() * JITTER_MS + heart.durationMs + LINGER_MS;
    hearts.push({ ...heart, addAtMs, removeAtMs });
  }
  return hearts;
}
