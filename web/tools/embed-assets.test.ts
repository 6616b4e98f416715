// The asset embedding step on a small build output of its own.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { brotliDecompressSync } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const sha = (text: string | Buffer) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;

let root: string;
let cpp: string;
let files: Map<string, Buffer>;

beforeAll(() => {
  root = mkdtempSync(join(tmpdir(), 'embed-assets-'));
  const dist = join(root, 'dist');
  mkdirSync(join(dist, 'assets'), { recursive: true });
  mkdirSync(join(dist, 'sounds'), { recursive: true });
  writeFileSync(
    join(dist, 'index.html'),
    '<!doctype html><html><head><script>var a = 1;\r\nvar b = 2;</script>' +
      '<script type="module" crossorigin src="/assets/main-abc.js"></script><script></script></head>' +
      '<body><div id="root"></div></body></html>',
  );
  writeFileSync(
    join(dist, 'overlay.html'),
    '<html><head><style>html{background:transparent}</style><style nonce="old">b{}</style></head></html>',
  );
  writeFileSync(join(dist, 'assets', 'main-abc.js'), 'console.log("main")\n');
  writeFileSync(join(dist, 'audio-processor.js'), 'class P {}\r\nregisterProcessor("p", P);\r\n');
  writeFileSync(join(dist, 'sounds', 'README.md'), '# Sounds\n');
  const out = join(root, 'out');
  execFileSync(process.execPath, [resolve(import.meta.dirname, 'embed-assets.mjs'), dist, out]);
  cpp = readFileSync(join(out, 'asset_table.cpp'), 'utf8');
  const blob = readFileSync(join(out, 'assets.bin'));
  files = new Map();
  for (const [, key, offset, size, plain] of cpp.matchAll(/\{"([^"]+)", (\d+), (\d+), (\d+)\},/g)) {
    const bytes = brotliDecompressSync(blob.subarray(Number(offset), Number(offset) + Number(size)));
    expect(bytes.length).toBe(Number(plain));
    files.set(key, bytes);
  }
});

afterAll(() => rmSync(root, { recursive: true, force: true }));

describe('embed-assets', () => {
  it('stores every file under its key, in byte order', () => {
    expect([...files.keys()]).toEqual([
      '/assets/main-abc.js',
      '/audio-processor.js',
      '/index.html',
      '/overlay.html',
      '/sounds/README.md',
    ]);
    expect(files.get('/sounds/README.md')!.toString()).toBe('# Sounds\n');
    expect(files.get('/audio-processor.js')!.toString()).toContain('\r\n');
  });

  it('hashes every script file after turning CR LF into LF', () => {
    const globals = [...cpp.matchAll(/\{HashKind::script, "([^"]+)"\},\s+\/\/ (\S+)/g)].map(([, hash, key]) => [key, hash]);
    expect(globals).toEqual([
      ['/assets/main-abc.js', sha('console.log("main")\n')],
      ['/audio-processor.js', sha('class P {}\nregisterProcessor("p", P);\n')],
    ]);
  });

  it('hashes the non-empty inline scripts of each page and records pages without any', () => {
    expect(cpp).toContain(`{HashKind::script, "${sha('var a = 1;\nvar b = 2;')}"},\n};`);
    expect(cpp).toMatch(/\{"\/index.html", k_page_\d+\},/);
    expect(cpp).toContain('{"/overlay.html", {}},');
  });

  it('puts the style placeholder on every style element and none on scripts', () => {
    const overlay = files.get('/overlay.html')!.toString();
    expect(overlay.match(/<style nonce="__VOXLANE_STYLE_NONCE__">/g)).toHaveLength(2);
    expect(overlay).not.toContain('nonce="old"');
    const index = files.get('/index.html')!.toString();
    expect(index).not.toContain('nonce');
    expect(index).toContain('<script type="module" crossorigin="" src="/assets/main-abc.js"></script>');
  });
});
