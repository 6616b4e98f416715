// @vitest-environment jsdom
// The picture check at its limits, and the reduction's square and quality search over a recording
// stand-in for the window's canvas.
import { describe, expect, it } from 'vitest';
import { optimizeProfileImage, validateProfileImage, type ImageWorkshop } from './profileImage';

const MiB = 1024 * 1024;
const file = (size: number, type: string) => new Blob([new Uint8Array(size)], { type });

describe('validateProfileImage', () => {
  it.each([
    [1, 'image/jpeg', null],
    [1, 'image/png', null],
    [1, 'image/webp', null],
    [10 * MiB, 'image/jpeg', null],
    [10 * MiB + 1, 'image/jpeg', 'File too large. Maximum size is 10MB'],
    [1, 'image/gif', 'Only JPEG, PNG, and WebP images are allowed'],
    [1, '', 'Only JPEG, PNG, and WebP images are allowed'],
    [10 * MiB + 1, 'image/gif', 'Only JPEG, PNG, and WebP images are allowed'],
  ])('%d bytes of %j: %j', (size, type, message) => {
    expect(validateProfileImage(file(size, type))).toEqual(message === null ? { valid: true } : { valid: false, message });
  });
});

// A picture of the given size whose encodings come out at the given sizes in KiB, one per try.
function workshop(width: number, height: number, sizesKB: (number | null)[]) {
  const log = { surfaces: [] as number[], squares: [] as number[][], qualities: [] as number[], types: [] as string[] };
  const made: ImageWorkshop = {
    decode: async () => ({ image: {} as CanvasImageSource, width, height }),
    surface(size) {
      log.surfaces.push(size);
      return {
        drawSquare: (_image, x, y, side) => void log.squares.push([x, y, side]),
        encode: async (type, quality) => {
          log.types.push(type);
          log.qualities.push(quality);
          const kb = sizesKB[log.qualities.length - 1];
          return kb === null ? null : new Blob([new Uint8Array(Math.round(kb * 1024))]);
        },
      };
    },
  };
  return { made, log };
}

describe('optimizeProfileImage', () => {
  it.each([
    [3000, 2000, [500, 150], [500, 0, 2000], [0.9, 0.85]],
    [100, 50, [20], [25, 0, 50], [0.9]],
    [1200, 1600, [200], [0, 200, 1200], [0.9]],
    [4000, 4000, [900, 800, 700, 600, 500], [0, 0, 4000], [0.9, 0.85, 0.8, 0.75, 0.7]],
  ])('%d by %d, encodings of %j KiB: square %j, qualities %j', async (width, height, sizes, square, qualities) => {
    const { made, log } = workshop(width, height, sizes);
    const result = await optimizeProfileImage(file(1000, 'image/png'), made);
    expect(log.surfaces).toEqual([400]);
    expect(log.squares).toEqual([square]);
    expect(log.qualities).toEqual(qualities);
    expect(log.types.every((type) => type === 'image/jpeg')).toBe(true);
    // The last try is taken even above the target.
    expect([result.name, result.type, result.size]).toEqual(['profile.jpg', 'image/jpeg', Math.round(sizes.at(-1)! * 1024)]);
  });

  it.each([
    ['an invalid file', file(1, 'image/gif'), workshop(10, 10, [1]).made, 'Only JPEG, PNG, and WebP images are allowed'],
    ['an encoder that yields nothing', file(1, 'image/png'), workshop(10, 10, [null]).made, 'Failed to create blob from canvas'],
    [
      'a picture that cannot be decoded',
      file(1, 'image/png'),
      { ...workshop(10, 10, [1]).made, decode: () => Promise.reject(new Error('Failed to load image')) },
      'Failed to load image',
    ],
  ])('%s fails with its message', async (_what, input, made, message) => {
    await expect(optimizeProfileImage(input, made)).rejects.toThrow(message);
  });
});
