// The main page's first frame is the splash, drawn from the page's markup and style sheets alone; the
// application's code (some 900 kB the web process must parse and run) loads once that frame is drawn.
// The splash looks as the application's own splash does at its first frame (components/SplashScreen),
// which replaces it when it mounts in the same place, so nothing moves.
import type { Plugin } from 'vite';
import { SPLASH_CHECKING_TEXT, SPLASH_LAYER, SPLASH_LINE, SPLASH_MARK, SPLASH_MARK_SIZE } from '../components/splashLook.ts';
import { LOGO_PRIMARY, markSvg } from '../components/ui/logoDrawing.ts';

const ROOT = '<div id="root"></div>';
const ENTRY = /\s*<script type="module" crossorigin src="([^"]+)"><\/script>/;
const MODULE_PRELOAD = /\s*<link rel="modulepreload"[^>]*>/g;

function splashMarkup(): string {
  const mark = markSvg(LOGO_PRIMARY, SPLASH_MARK_SIZE).trim().replace('<svg ', '<svg role="img" aria-label="Voxlane" ');
  // The check's line, unseen, keeps the logo where the application's splash draws it beside its line.
  const line = `<p data-boot-splash-line aria-hidden="true" class="${SPLASH_LINE} invisible">${SPLASH_CHECKING_TEXT}</p>`;
  return `<div data-boot-splash class="${SPLASH_LAYER}"><div class="${SPLASH_MARK}">${mark}</div>${line}</div>`;
}

// A window that is not drawn (hidden at once) gets no animation frame: its code loads after a second.
function entryLoader(src: string): string {
  return `<script>
      (function () {
        var started = false;
        function start() {
          if (started) return;
          started = true;
          var script = document.createElement('script');
          script.type = 'module';
          script.crossOrigin = 'anonymous';
          script.src = ${JSON.stringify(src)};
          document.head.appendChild(script);
        }
        requestAnimationFrame(function () {
          setTimeout(start, 0);
        });
        setTimeout(start, 1000);
      })();
    </script>`;
}

// The built page: the splash in the root element, and the entry module loaded by the loader instead
// of by a module script (and its preloads), which the page would parse and run before its first frame.
export function splashFirstPage(html: string): string {
  const entry = ENTRY.exec(html);
  if (!entry || !html.includes(ROOT)) throw new Error('splash-first: the page has no entry script or root element');
  return html
    .replace(entry[0], '')
    .replace(MODULE_PRELOAD, '')
    .replace(ROOT, `<div id="root">${splashMarkup()}</div>\n    ${entryLoader(entry[1])}`);
}

export function splashFirst(page: string): Plugin {
  return {
    name: 'voxlane-splash-first',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler: (html, context) => (context.path === `/${page}` ? splashFirstPage(html) : html),
    },
  };
}
