// @vitest-environment jsdom
// The built main page: its first frame is the splash, and its code loads after it.
import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { SplashScreen } from '../components/SplashScreen';
import { splashFirstPage } from './splashFirst';

const built = `<!doctype html>
<html lang="en">
  <head>
    <script>/* theme */</script>
    <script type="module" crossorigin src="/assets/main-AbC123.js"></script>
    <link rel="modulepreload" crossorigin href="/assets/rolldown-runtime-X.js">
    <link rel="modulepreload" crossorigin href="/assets/index-Y.js">
    <link rel="stylesheet" crossorigin href="/assets/main-Z.css">
  </head>
  <body>
    <div id="root"></div>
  </body>
</html>`;

const attributes = (element: Element) =>
  Object.fromEntries([...element.attributes].filter((a) => a.name !== 'xmlns').map((a) => [a.name, a.value]));

describe('the main page built splash-first', () => {
  const page = new DOMParser().parseFromString(splashFirstPage(built), 'text/html');

  it('loads its entry only through the loader, keeps its style sheets, and preloads nothing', () => {
    const scripts = [...page.querySelectorAll('script')];
    expect(scripts.map((s) => s.getAttribute('type'))).toEqual([null, null]);
    expect(scripts[1].textContent).toContain('script.src = "/assets/main-AbC123.js"');
    expect(page.querySelectorAll('link[rel="modulepreload"]')).toHaveLength(0);
    expect(page.querySelector('link[rel="stylesheet"]')?.getAttribute('href')).toBe('/assets/main-Z.css');
  });

  it("draws the application's own splash in the root element, which the application replaces", () => {
    const splash = page.querySelector('#root > [data-boot-splash]')!;
    render(<SplashScreen>{null}</SplashScreen>);
    const own = document.querySelector('[data-splash]')!;
    expect(splash.className).toBe(own.className.replace(' transition-opacity duration-500', ''));
    const [mark, ownMark] = [splash.querySelector('svg')!, own.querySelector('svg')!];
    expect(mark.parentElement!.className).toBe(ownMark.parentElement!.className);
    expect(attributes(mark)).toEqual(attributes(ownMark));
    expect([...mark.querySelectorAll('rect')].map(attributes)).toEqual([...ownMark.querySelectorAll('rect')].map(attributes));
    // The check's line takes the same room beneath the logo, unseen until the application shows its own.
    const [line, ownLine] = [splash.querySelector('p')!, own.querySelector('[data-splash-line]')!];
    expect([line.textContent, line.className]).toEqual([ownLine.textContent, `${ownLine.className.replace(/^animate-\S+ /, '')} invisible`]);
  });

  it('refuses a page without its entry script or root element', () => {
    expect(() => splashFirstPage(built.replace('<div id="root"></div>', ''))).toThrow(/no entry script or root/);
    expect(() => splashFirstPage(built.replace(/<script type="module".*<\/script>/, ''))).toThrow(/no entry script/);
  });
});
