import { afterEach, describe, expect, it, vi } from 'vitest';
import { generateNoteId } from './generateNoteId';

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('generateNoteId', () => {
  it.each<[number, string]>([
    [0.123456789, 'note_1774850400000_4fzzzxj'],
    [0.5, 'note_1774850400000_i'],
    [0, 'note_1774850400000_'],
  ])('makes the id from the clock and the random number %s', (random, id) => {
    vi.useFakeTimers({ now: new Date('2026-03-30T06:00:00.000Z') });
    vi.spyOn(Math, 'random').mockReturnValue(random);
    expect(generateNoteId()).toBe(id);
  });

  it('gives two notes of the same millisecond different ids', () => {
    vi.useFakeTimers({ now: 1_774_850_400_000 });
    const ids = new Set(Array.from({ length: 50 }, generateNoteId));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(/^note_1774850400000_[0-9a-z]{1,7}$/);
  });
});
