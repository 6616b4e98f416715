import { describe, expect, it } from 'vitest';
import { compareVersions } from './compareVersions';

describe('compareVersions', () => {
  it.each([
    ['2.24.10', '2.24.9', 1],
    ['2.24.9', '2.24.10', -1],
    ['2.25', '2.24.3', 1],
    ['2.24', '2.24.0', 0],
    ['2.24.3', '2.24.3', 0],
    ['3', '2.99.99', 1],
    // A part that is no number counts as 0.
    ['2.25.0-beta', '2.25.0', 0],
    ['2.25.1-beta', '2.25.0', 0],
    ['2.x.1', '2.0.1', 0],
    ['', '0', 0],
    ['1..2', '1.0.2', 0],
  ])('%s against %s gives %i', (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
  });
});
