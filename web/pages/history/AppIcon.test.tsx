// @vitest-environment jsdom
import { fireEvent, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { AppIcon } from './AppIcon';
import { appIconImages } from './appIconImages';

const image = (container: HTMLElement) => container.querySelector('img');

describe('AppIcon', () => {
  it.each<[name: string, props: Parameters<typeof AppIcon>[0], src: string | null, alt: string | null]>([
    ['the table icon', { appName: 'Slack' }, appIconImages.slack, 'Slack'],
    ['the favicon first', { appName: 'Gmail', faviconPath: '/c/favicon_cache/mail.google.com.png' }, 'asset://localhost/%2Fc%2Ffavicon_cache%2Fmail.google.com.png', 'Gmail'],
    ['a path that cannot be converted', { appName: 'Gmail', faviconPath: '/c/\ud800.png' }, appIconImages.gmail, 'Gmail'],
    ['a favicon without a name', { faviconPath: '/c/a.png' }, 'asset://localhost/%2Fc%2Fa.png', 'App'],
    ['neither', { appName: 'notepad' }, null, null],
  ])('%s', (_name, props, src, alt) => {
    const { container } = render(<AppIcon {...props} />);
    expect(image(container)?.getAttribute('src') ?? null).toBe(src);
    expect(image(container)?.getAttribute('alt') ?? null).toBe(alt);
  });

  it('a favicon that fails to load gives way to the table icon for good; a failed table icon stays', () => {
    const { container, rerender } = render(<AppIcon appName="firefox" faviconPath="/c/missing.png" size={14} />);
    fireEvent.error(image(container)!);
    expect(image(container)!.getAttribute('src')).toBe(appIconImages.firefox);
    expect([image(container)!.getAttribute('width'), image(container)!.style.width]).toEqual(['14', '14px']);
    rerender(<AppIcon appName="firefox" faviconPath="/c/missing.png" size={14} />);
    fireEvent.error(image(container)!);
    expect(image(container)!.getAttribute('src')).toBe(appIconImages.firefox);
  });
});
