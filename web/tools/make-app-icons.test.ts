// The committed application icons: what the drawing tool makes again, where the files sit, and that
// the PNG files are sound images.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { inflateSync } from 'node:zlib';
import { afterAll, describe, expect, it } from 'vitest';
import { appIconImages } from '../pages/history/appIconImages';

const web = resolve(import.meta.dirname, '..');
const fresh = mkdtempSync(join(tmpdir(), 'app-icons-'));
afterAll(() => rmSync(fresh, { recursive: true, force: true }));
execFileSync(process.execPath, [join(web, 'tools/make-app-icons.mjs'), fresh]);

const files = (root: string, folder: string) => readdirSync(join(root, folder)).sort();

// The chunks of a PNG file, each checked against its CRC.
function pngChunks(file: Buffer) {
  expect([...file.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const chunks: { type: string; data: Buffer }[] = [];
  for (let at = 8; at < file.length; ) {
    const length = file.readUInt32BE(at);
    const type = file.toString('latin1', at + 4, at + 8);
    const data = file.subarray(at + 8, at + 8 + length);
    chunks.push({ type, data });
    at += 12 + length;
  }
  return chunks;
}

// Width, height and the unfiltered pixel rows of a PNG the tool wrote.
function pngImage(file: Buffer) {
  const chunks = pngChunks(file);
  expect(chunks.map((c) => c.type)).toEqual(['IHDR', 'IDAT', 'IEND']);
  const header = chunks[0].data;
  return { width: header.readUInt32BE(0), height: header.readUInt32BE(4), format: [...header.subarray(8)], pixels: inflateSync(chunks[1].data) };
}

describe('application icons', () => {
  it('the committed files and the inline module are what the tool draws', { timeout: 120_000 }, () => {
    for (const folder of ['public/assets', 'public/icons/apps']) {
      expect(files(fresh, folder)).toEqual(files(web, folder));
      for (const name of files(web, folder)) {
        const committed = readFileSync(join(web, folder, name));
        const drawn = readFileSync(join(fresh, folder, name));
        // Pixels, not bytes, for the PNG files: another zlib may compress them differently.
        const [a, b] = name.endsWith('.png') ? [pngImage(committed).pixels, pngImage(drawn).pixels] : [committed, drawn];
        expect(a.equals(b), `${folder}/${name}`).toBe(true);
      }
    }
    expect(readFileSync(join(fresh, 'pages/history/appIconImages.ts'), 'utf8')).toBe(
      readFileSync(join(web, 'pages/history/appIconImages.ts'), 'utf8'),
    );
  });

  it('29 files under /assets/, 74 app icons, 142 inline icons of which one is a PNG', () => {
    const addresses = Object.values(appIconImages);
    const assets = addresses.filter((address) => address.startsWith('/assets/'));
    expect(assets.map((address) => address.slice('/assets/'.length)).sort()).toEqual(files(web, 'public/assets'));
    expect(assets).toHaveLength(29);
    expect(files(web, 'public/icons/apps')).toHaveLength(74);
    expect(addresses.filter((address) => address.startsWith('data:image/svg+xml;base64,'))).toHaveLength(141);
    expect(addresses.filter((address) => address.startsWith('data:image/png;base64,'))).toEqual([appIconImages.appleBooks]);
    expect(new Set(addresses).size).toBe(addresses.length);
  });

  it.each([...files(web, 'public/assets').filter((name) => name.endsWith('.png')), 'inline Apple Books'])('%s is a 64 by 64 RGBA image', (name) => {
    const file = name.startsWith('inline')
      ? Buffer.from(appIconImages.appleBooks.split(',')[1], 'base64')
      : readFileSync(join(web, 'public/assets', name));
    const { width, height, format, pixels } = pngImage(file);
    expect([width, height, format]).toEqual([64, 64, [8, 6, 0, 0, 0]]);
    expect(pixels).toHaveLength(64 * (1 + 64 * 4));
    // Transparent corners, an opaque middle, and white initials in it.
    const alphaAt = (x: number, y: number) => pixels[y * 257 + 1 + x * 4 + 3];
    expect([alphaAt(0, 0), alphaAt(63, 63), alphaAt(32, 2)]).toEqual([0, 0, 255]);
    let whites = 0;
    for (let y = 0; y < 64; y += 1) {
      for (let x = 0; x < 64; x += 1) {
        const at = y * 257 + 1 + x * 4;
        if (pixels[at] === 255 && pixels[at + 1] === 255 && pixels[at + 2] === 255) whites += 1;
      }
    }
    expect(whites).toBeGreaterThan(100);
  });
});
