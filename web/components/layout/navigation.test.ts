import { describe, expect, it } from 'vitest';
import { badgeText, DRAWER_MAIN_ENTRIES, isActivePath } from './navigation';

describe('the active entry', () => {
  it.each([
    ['/', '/', true],
    ['/dictionary', '/', false],
    ['/settings/team', '/settings/team', true],
    ['/settings/team', '/settings', true],
    ['/Settings/General', '/settings', true],
    ['/settingsx', '/settings', false],
    ['/settings', '/settings/team', false],
    ['/help', '/help', true],
    ['/dictionary/', '/dictionary', true],
  ])('on %s the entry %s is active: %s', (current, entry, active) => {
    expect(isActivePath(current, entry)).toBe(active);
  });
});

describe('the badge', () => {
  it.each([
    [0, null],
    [-1, null],
    [1, '1'],
    [99, '99'],
    [100, '99+'],
    [12345, '99+'],
  ])('%s unread shows %s', (count, text) => {
    expect(badgeText(count)).toBe(text);
  });
});

it('the drawer offers home and the dictionary, the rest "soon", and no statistics', () => {
  expect(DRAWER_MAIN_ENTRIES.map((e) => [e.path, Boolean(e.disabled)])).toEqual([
    ['/', false],
    ['/dictionary', false],
    ['/snippets', true],
    ['/style', true],
    ['/notes', true],
  ]);
});
