import { resolve } from 'node:path';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { serviceUrls } from './api/serviceUrls.mjs';
import { splashFirst } from './tools/splashFirst.ts';

// The native build hands its service address over; without it the release address is built in.
const service = serviceUrls(process.env.VOXLANE_WEB_API_BASE_URL || undefined);

export default defineConfig({
  plugins: [react(), tailwindcss(), splashFirst('index.html')],
  define: {
    __VOXLANE_API_BASE_URL__: JSON.stringify(service.api),
    __VOXLANE_WS_BASE_URL__: JSON.stringify(service.ws),
  },
  // The desktop build loads the pages from the embedded table; only a development run uses this port.
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The shared module (code of both windows, about 680 kB) is one file by design, read from memory.
    chunkSizeWarningLimit: 800,
    rollupOptions: {
      input: {
        main: resolve(import.meta.dirname, 'index.html'),
        overlay: resolve(import.meta.dirname, 'overlay.html'),
      },
      // Code shared by both pages goes into one module named after the shared entry style sheet. The
      // spreadsheet reader, the animation player and the texts of every language but English load on
      // first use, each as a module of its own, so that neither window parses them at start.
      output: {
        manualChunks: (id: string) => {
          if (/[\\/]node_modules[\\/](xlsx|lottie-web)[\\/]/.test(id)) return undefined;
          if (/[\\/]i18n[\\/]locales[\\/](?!en[\\/])/.test(id)) return undefined;
          return /[\\/](node_modules|i18n|lib)[\\/]/.test(id) ? 'index' : undefined;
        },
      },
    },
  },
  test: {
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    environment: 'node',
    setupFiles: ['test/setup.ts'],
    // A bound, not a measure: on a loaded two-core machine a page render alone can take seconds.
    testTimeout: 30_000,
  },
});
