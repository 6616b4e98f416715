// The entry page's inline theme script, run as the webview runs it before the first paint.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { runInNewContext } from 'node:vm';
import { describe, expect, it } from 'vitest';

const page = readFileSync(resolve(import.meta.dirname, '../index.html'), 'utf8');
const script = /<script>([\s\S]*?)<\/script>/.exec(page)![1];

function runTheme(stored: string | null, prefersDark: boolean, initial: string[] = []) {
  const classes = new Set(initial);
  runInNewContext(script, {
    localStorage: { getItem: (key: string) => (key === 'theme' ? stored : null) },
    window: { matchMedia: (query: string) => ({ matches: prefersDark && query === '(prefers-color-scheme: dark)' }) },
    document: {
      documentElement: {
        classList: { add: (name: string) => classes.add(name), remove: (name: string) => classes.delete(name) },
      },
    },
  });
  return [...classes];
}

describe('theme script', () => {
  it.each([
    { stored: 'dark', prefersDark: false, dark: true },
    { stored: 'dark', prefersDark: true, dark: true },
    { stored: null, prefersDark: true, dark: true },
    { stored: null, prefersDark: false, dark: false },
    { stored: 'light', prefersDark: true, dark: false },
    { stored: 'system', prefersDark: true, dark: true },
    { stored: 'system', prefersDark: false, dark: false },
  ])('stored $stored, system dark $prefersDark', ({ stored, prefersDark, dark }) => {
    expect(runTheme(stored, prefersDark).includes('dark')).toBe(dark);
  });

  it('never removes the class', () => {
    expect(runTheme('light', false, ['dark'])).toEqual(['dark']);
  });

  it('survives storage that throws', () => {
    const classes = new Set<string>();
    expect(() =>
      runInNewContext(script, {
        localStorage: {
          getItem: () => {
            throw new Error('denied');
          },
        },
        window: {},
        document: { documentElement: { classList: { add: (name: string) => classes.add(name) } } },
      }),
    ).not.toThrow();
  });
});
