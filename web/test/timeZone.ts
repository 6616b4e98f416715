// Runs a test file's dates in a fixed time zone (one with daylight saving, say), and puts the
// previous zone back after the file. Call it at the top level of the file, after the imports.
import { afterAll } from 'vitest';

export function useTimeZone(zone: string) {
  const previous = process.env.TZ;
  process.env.TZ = zone;
  afterAll(() => {
    if (previous === undefined) delete process.env.TZ;
    else process.env.TZ = previous;
  });
}
