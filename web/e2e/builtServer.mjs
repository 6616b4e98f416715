// Serves a production build of the web interface to the page tests: the pages as they ship, a few
// files each instead of the development server's hundreds of modules. The build is made once per run
// with a placeholder service address; each worker's server writes its own stand-in's address in its
// place as it serves a text file. A route (a path without an extension and without a file) gets
// index.html, as the program's asset table answers unknown routes with the main page; any other path
// the build has not got is a 404.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { basename, extname, join, normalize, sep } from 'node:path';

export const PLACEHOLDER_HOST = '127.0.0.1:65531';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.wav': 'audio/wav',
  '.mp3': 'audio/mpeg',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
  '.wasm': 'application/wasm',
};
const TEXT = new Set(['.html', '.js', '.css', '.json', '.svg']);

// Builds the pages into outDir with the placeholder address: the shipped configuration, with the
// tests' harness pages (e2e/*.html) as further entries.
export async function buildPages(webRoot, outDir) {
  process.env.VOXLANE_WEB_API_BASE_URL = `http://${PLACEHOLDER_HOST}`;
  const { build } = await import('vite');
  const harnesses = Object.fromEntries(
    readdirSync(join(webRoot, 'e2e'))
      .filter((name) => name.endsWith('.html'))
      .map((name) => [`e2e-${basename(name, '.html')}`, join(webRoot, 'e2e', name)]),
  );
  await build({
    root: webRoot,
    configFile: join(webRoot, 'vite.config.ts'),
    logLevel: 'error',
    build: { outDir, emptyOutDir: true, rollupOptions: { input: harnesses } },
  });
}

// Resolves with { url, close } of a loopback server for dir, the placeholder replaced by serviceHost.
export function serveBuilt(dir, serviceHost) {
  const cache = new Map();
  const fileOf = (pathname) => {
    const relative = normalize(decodeURIComponent(pathname)).replace(/^([/\\])+/, '');
    if (relative.split(sep).includes('..')) return null;
    const candidate = join(dir, relative);
    try {
      if (statSync(candidate).isFile()) return candidate;
    } catch {
      // not a file of the build
    }
    // A route of the application (not a file) gets the main page.
    return extname(relative) === '' ? join(dir, 'index.html') : null;
  };
  const bodyOf = (file) => {
    if (!cache.has(file)) {
      const bytes = readFileSync(file);
      cache.set(file, TEXT.has(extname(file)) ? Buffer.from(bytes.toString('utf8').replaceAll(PLACEHOLDER_HOST, serviceHost)) : bytes);
    }
    return cache.get(file);
  };
  const server = createServer((request, response) => {
    let file = null;
    try {
      file = fileOf(new URL(request.url, 'http://localhost').pathname);
    } catch {
      file = null;
    }
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    const body = bodyOf(file);
    response.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream', 'content-length': body.length, 'cache-control': 'no-store' });
    response.end(request.method === 'HEAD' ? undefined : body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((done) => server.close(() => done())) });
    });
  });
}
