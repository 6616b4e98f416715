// The community join's picture reduction (optimizeProfileImage) on a photograph of nearly 10 MiB, in
// Chromium: the page draws a 4000 by 3000 picture of noise (which compresses badly, like a photo),
// encodes it as JPEG at quality 1 until it is just under the 10 MiB limit, then times the reduction
// to the 400 by 400 JPEG. Not run by CI.
//
//   node bench/web/profile_image_bench.mjs [runs]     (needs web/node_modules and /usr/bin/chromium)
//
// Aim: under 1.5 s.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const webRoot = join(dirname(fileURLToPath(import.meta.url)), '../../web');
const require = createRequire(join(webRoot, 'package.json'));
const { chromium } = require('playwright-core');
const { createServer } = await import(require.resolve('vite'));

const runs = Number(process.argv[2] ?? 5);
const server = await createServer({
  root: webRoot,
  configFile: join(webRoot, 'vite.config.ts'),
  logLevel: 'error',
  server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
});
await server.listen();
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM_BIN ?? '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.httpServer.address().port}/e2e/harness.html`);
  const result = await page.evaluate(async (count) => {
    const { optimizeProfileImage, ProfileImageConfig } = await import('/pages/community/profileImage.ts');
    const canvas = document.createElement('canvas');
    canvas.width = 4000;
    canvas.height = 3000;
    const context = canvas.getContext('2d');
    const pixels = context.createImageData(canvas.width, canvas.height);
    let seed = 7;
    for (let i = 0; i < pixels.data.length; i++) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      pixels.data[i] = i % 4 === 3 ? 255 : (seed >>> 24) & 0xff;
    }
    context.putImageData(pixels, 0, 0);
    const limit = ProfileImageConfig.maxUploadSizeMB * 1024 * 1024;
    let photo = null;
    for (const quality of [1, 0.97, 0.94, 0.9, 0.85, 0.8]) {
      photo = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', quality));
      if (photo.size < limit) break;
    }
    const file = new File([photo], 'photo.jpg', { type: 'image/jpeg' });
    const times = [];
    let size = 0;
    for (let run = 0; run < count + 1; run++) {
      const start = performance.now();
      size = (await optimizeProfileImage(file)).size;
      if (run > 0) times.push(performance.now() - start);
    }
    return { input: file.size, size, times };
  }, runs);
  const sorted = [...result.times].sort((a, b) => a - b);
  console.log(
    `a ${(result.input / 1048576).toFixed(1)} MiB 4000x3000 JPEG to ${(result.size / 1024).toFixed(0)} KiB: ` +
      `median ${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms, min ${sorted[0].toFixed(0)} ms, max ${sorted.at(-1).toFixed(0)} ms (${runs} runs)`,
  );
} finally {
  await browser.close();
  await server.close();
}
