import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { type FakeDesktop, installFakeDesktop, removeFakeDesktop, serveLocalSettings } from '../../test/fakeDesktop';
import {
  DEFAULT_CATEGORY_STYLES,
  STYLE_CATEGORIES,
  isWritingStyle,
  loadCategoryStyle,
  saveCategoryStyle,
  styleSettingKey,
  type StyleCategory,
} from './writingStyles';

let desktop: FakeDesktop;
let rows: Map<string, string>;

beforeEach(() => {
  desktop = installFakeDesktop();
  rows = new Map();
  serveLocalSettings(desktop, rows);
});

afterEach(() => {
  removeFakeDesktop();
});

describe('the style categories', () => {
  it('lists the five tabs in order with their keys, all four styles and the defaults', () => {
    expect(STYLE_CATEGORIES.map((c) => [c.id, c.labelKey, c.infoTitleKey, c.infoAvailabilityKey, c.defaultStyle])).toStrictEqual([
      ['personal', 'tabs.personal', 'info.personal.title', 'info.personal.availability', 'casual'],
      ['work', 'tabs.work', 'info.work.title', 'info.work.availability', 'formal'],
      ['email', 'tabs.email', 'info.email.title', 'info.email.availability', 'formal'],
      ['code', 'tabs.code', 'info.code.title', 'info.code.availability', 'casual'],
      ['other', 'tabs.other', 'info.other.title', 'info.other.availability', 'formal'],
    ]);
    for (const c of STYLE_CATEGORIES) {
      expect(c.availableStyles).toStrictEqual(['formal', 'casual', 'very_casual', 'excited']);
      expect(c.defaultStyle).toBe(DEFAULT_CATEGORY_STYLES[c.id]);
    }
  });

  it('shows each category by the applications of its info box, every one with an icon', () => {
    expect(STYLE_CATEGORIES.map((c) => c.appIcons.map((app) => app.name))).toStrictEqual([
      ['iMessage', 'WhatsApp', 'Telegram', 'Signal'],
      ['Slack', 'Teams', 'Discord'],
      ['Gmail', 'Outlook', 'Apple Mail'],
      ['VS Code', 'Cursor', 'Xcode', 'Terminal'],
      ['Notes', 'ChatGPT', 'Notion'],
    ]);
    const icons = STYLE_CATEGORIES.flatMap((c) => c.appIcons.map((app) => app.icon));
    expect(icons.every((icon) => typeof icon === 'string' && icon.length > 0)).toBe(true);
    expect(new Set(icons).size).toBe(icons.length);
  });

  it.each<[unknown, boolean]>([
    ['formal', true],
    ['casual', true],
    ['very_casual', true],
    ['excited', true],
    ['Formal', false],
    ['very casual', false],
    [' casual', false],
    ['', false],
    [null, false],
    ['"formal"', false],
  ])('takes %j as a writing style: %s', (text, expected) => {
    expect(isWritingStyle(text)).toBe(expected);
  });
});

describe('the stored style of a category', () => {
  it.each<[string, string | undefined, StyleCategory, string]>([
    ['nothing stored', undefined, 'personal', 'casual'],
    ['nothing stored', undefined, 'work', 'formal'],
    ['an empty text', '', 'code', 'casual'],
    ['a known style', 'very_casual', 'work', 'very_casual'],
    ['an unknown text', 'loud', 'work', 'formal'],
    ['the style as JSON', '"excited"', 'email', 'formal'],
  ])('reads %s as the style to show', async (_, stored, category, shown) => {
    if (stored !== undefined) rows.set(`style_${category}`, stored);
    await expect(loadCategoryStyle(category)).resolves.toBe(shown);
    expect(desktop.callsOf('db_get_setting')).toStrictEqual([{ key: `style_${category}` }]);
  });

  it('writes the bare style text under the category key and leaves the other keys alone', async () => {
    rows.set('style_work', 'casual');
    await saveCategoryStyle('email', 'excited');
    expect([...rows]).toStrictEqual([
      ['style_work', 'casual'],
      ['style_email', 'excited'],
    ]);
    await expect(loadCategoryStyle('email')).resolves.toBe('excited');
    expect(STYLE_CATEGORIES.map((c) => styleSettingKey(c.id))).toStrictEqual([
      'style_personal',
      'style_work',
      'style_email',
      'style_code',
      'style_other',
    ]);
  });

  it.each<[string, () => Promise<unknown>, string]>([
    ['a read', () => loadCategoryStyle('work'), 'db_get_setting'],
    ['a write', () => saveCategoryStyle('work', 'formal'), 'db_set_setting'],
  ])('lets the page see %s that failed', async (_, run, cmd) => {
    desktop.script(cmd, { error: 'database is locked' });
    await expect(run()).rejects.toBe('database is locked');
  });
});
