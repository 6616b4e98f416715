// @vitest-environment jsdom
import type { Resource } from 'i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createTranslations, UI_LANGUAGE_STORAGE_KEY } from './languages';
import shared from './index';

const fixture: Resource = {
  en: {
    common: { a: 'A en', b: 'B en', d: 'D en', blank: 'not blank', greet: 'Hello {{name}}' },
    settings: { only: 'S en' },
  },
  de: { common: { a: 'A de' } },
  pt: { common: { a: 'A pt', blank: '' } },
  'pt-BR': { common: { b: 'B br' } },
};

function withNavigator(languages: string[]) {
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(languages);
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(languages[0] ?? '');
}

beforeEach(() => {
  localStorage.clear();
  document.documentElement.lang = 'en';
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('language detection', () => {
  it.each([
    { stored: null, navigator: ['fr-FR', 'de-DE'], language: 'de' },
    { stored: null, navigator: ['de-AT'], language: 'de' },
    { stored: null, navigator: ['pt-BR'], language: 'pt-BR' },
    { stored: null, navigator: ['pt-br'], language: 'pt' },
    { stored: null, navigator: ['pt-PT', 'pt-BR'], language: 'pt' },
    { stored: 'pt-BR', navigator: ['de-DE'], language: 'pt-BR' },
    { stored: 'ja', navigator: ['ja-JP', 'de'], language: 'de' },
    { stored: 'ja', navigator: ['ja-JP', 'ko'], language: 'en' },
    { stored: '<img src=x onerror=alert(1)>', navigator: ['de'], language: 'de' },
    { stored: 'de"><script>', navigator: ['fr', 'pt'], language: 'pt' },
    { stored: '', navigator: [], language: 'en' },
  ])('storage $stored, navigator $navigator: $language', ({ stored, navigator: languages, language }) => {
    if (stored !== null) localStorage.setItem(UI_LANGUAGE_STORAGE_KEY, stored);
    withNavigator(languages);
    const i18n = createTranslations(fixture);
    expect(i18n.language).toBe(language);
    expect(localStorage.getItem(UI_LANGUAGE_STORAGE_KEY)).toBe(language);
    expect([document.documentElement.lang, document.documentElement.dir]).toEqual([language, 'ltr']);
  });

  it('falls back to the root element language when the navigator names none', () => {
    withNavigator([]);
    document.documentElement.lang = 'de';
    expect(createTranslations(fixture).language).toBe('de');
  });

  it('stores each later change and follows it on the root element', async () => {
    withNavigator(['en-US']);
    const i18n = createTranslations(fixture);
    await i18n.changeLanguage('pt-BR');
    expect(localStorage.getItem(UI_LANGUAGE_STORAGE_KEY)).toBe('pt-BR');
    expect([document.documentElement.lang, document.documentElement.dir]).toEqual(['pt-BR', 'ltr']);
  });
});

describe('key resolution', () => {
  it.each([
    { language: 'pt-BR', key: 'b', text: 'B br' },
    { language: 'pt-BR', key: 'a', text: 'A pt' },
    { language: 'pt-BR', key: 'd', text: 'D en' },
    { language: 'pt', key: 'b', text: 'B en' },
    { language: 'de', key: 'a', text: 'A de' },
    { language: 'de', key: 'b', text: 'B en' },
    { language: 'pt-BR', key: 'settings:only', text: 'S en' },
    { language: 'en', key: 'only', text: 'only' },
    { language: 'en', key: 'missing.key', text: 'missing.key' },
    { language: 'pt', key: 'blank', text: '' },
  ])('in $language, $key gives "$text"', async ({ language, key, text }) => {
    withNavigator(['en']);
    const i18n = createTranslations(fixture);
    await i18n.changeLanguage(language);
    expect(i18n.t(key)).toBe(text);
  });

  it('gives the caller default for a key found nowhere and leaves values unescaped', () => {
    withNavigator(['en']);
    const i18n = createTranslations(fixture);
    expect(i18n.t('missing.key', 'Fallback text')).toBe('Fallback text');
    expect(i18n.t('greet', { name: '<b>Ana</b> & co' })).toBe('Hello <b>Ana</b> & co');
  });
});

describe('the window instance', () => {
  it('starts with English only and fetches a language, with its chain, when it switches to it', async () => {
    expect(Object.keys(shared.store.data)).toEqual(['en']);
    await shared.changeLanguage('pt-BR');
    try {
      expect(Object.keys(shared.store.data).sort()).toEqual(['en', 'pt', 'pt-BR']);
      expect(shared.language).toBe('pt-BR');
      // A key Brazilian Portuguese lacks comes from European Portuguese, not from English.
      expect(shared.t('settings:account.connectedAccounts.connected')).toBe(
        shared.getResource('pt', 'settings', 'account.connectedAccounts.connected'),
      );
    } finally {
      await shared.changeLanguage('en');
    }
  });
});

describe('locale files', () => {
  beforeAll(() => shared.loadLanguages(['de', 'pt', 'pt-BR']));

  const keysOf = (value: unknown, prefix = ''): string[] =>
    typeof value === 'object' && value !== null
      ? Object.entries(value).flatMap(([key, child]) => keysOf(child, prefix ? `${prefix}.${key}` : key))
      : [prefix];
  // The groups Portuguese goes without, filled from the next language of its chain.
  const gaps: Record<string, Record<string, string[]>> = {
    pt: { onboarding: ['teamInvite'], teams: ['accept', 'settings.stats', 'settings.tabs'] },
    'pt-BR': {
      onboarding: ['teamInvite'],
      teams: ['accept', 'settings.stats', 'settings.tabs'],
      settings: ['account.connectedAccounts', 'account.personal', 'account.security'],
    },
  };

  it.each(['de', 'pt', 'pt-BR'])('%s holds every English key outside its known gaps', (language) => {
    const store = shared.store.data;
    for (const namespace of Object.keys(store.en)) {
      const allowed = gaps[language]?.[namespace] ?? [];
      const expected = keysOf(store.en[namespace]).filter(
        (key) => !allowed.some((group) => key === group || key.startsWith(`${group}.`)),
      );
      const present = new Set(keysOf(store[language][namespace]));
      expect(expected.filter((key) => !present.has(key)), `${language}/${namespace}`).toEqual([]);
    }
  });

  it('has fourteen namespaces in each language', () => {
    for (const language of ['en', 'de', 'pt', 'pt-BR']) {
      expect(Object.keys(shared.store.data[language]).sort()).toHaveLength(14);
    }
  });
});
