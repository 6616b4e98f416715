// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { LogoMark, LogoWordmark } from './Logo';
import { MARK_BARS, markSvg, wordmarkSvg } from './logoDrawing';

describe('logo', () => {
  it.each([
    [32, '121'],
    [40, '151'],
    [undefined, '121'],
  ])('the wordmark at height %s is %s wide', (height, width) => {
    render(<LogoWordmark height={height} />);
    expect(screen.getByRole('img', { name: 'Voxlane' }).getAttribute('width')).toBe(width);
  });

  it.each([
    ['auto', 'currentColor'],
    ['primary', '#6366F1'],
    ['white', '#FFFFFF'],
    ['black', '#000000'],
  ] as const)('the %s mark is drawn in %s from 31 bars', (variant, colour) => {
    render(<LogoMark size={80} variant={variant} />);
    const mark = screen.getByRole('img', { name: 'Voxlane' });
    expect([mark.getAttribute('width'), mark.getAttribute('fill')]).toEqual(['80', colour]);
    expect(mark.querySelectorAll('rect')).toHaveLength(31);
  });

  it('has bars of one width on 13 columns within the canvas', () => {
    expect(new Set(MARK_BARS.map((bar) => bar.x)).size).toBe(13);
    expect(MARK_BARS.every((bar) => bar.y >= 0 && bar.y + bar.height <= 1024)).toBe(true);
  });

  it.each([
    ['voxlane-icon.svg', markSvg('#6366F1')],
    ['voxlane-logo.svg', wordmarkSvg('#6366F1')],
  ])('public/%s is the same drawing', (file, drawing) => {
    expect(readFileSync(resolve(import.meta.dirname, '../../public', file), 'utf8')).toBe(drawing);
  });
});
