// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  DICTATION_LANGUAGES,
  POPULAR_DICTATION_LANGUAGES,
  loadDictationAutoDetect,
  loadDictationLanguages,
  matchesLanguageSearch,
  saveDictationChoice,
} from './dictationLanguages';
import { flagImagePath } from './flagImage';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';

const matching = (search: string) =>
  DICTATION_LANGUAGES.filter((language) => matchesLanguageSearch(language, search)).map((language) => language.name);

describe('the table', () => {
  it('holds 69 languages, 12 of them popular and first, each code once', () => {
    expect(DICTATION_LANGUAGES).toHaveLength(69);
    expect(POPULAR_DICTATION_LANGUAGES.map((language) => language.code)).toEqual(
      ['en', 'de', 'fr', 'es', 'it', 'pt', 'nl', 'pl', 'ru', 'zh', 'ja', 'ko'],
    );
    expect(DICTATION_LANGUAGES.slice(0, 12)).toEqual(POPULAR_DICTATION_LANGUAGES);
    expect(new Set(DICTATION_LANGUAGES.map((language) => language.code)).size).toBe(69);
  });

  it('has a committed flag picture for every language', () => {
    const publicDir = resolve(import.meta.dirname, '../public');
    const missing = DICTATION_LANGUAGES.filter((language) => !existsSync(publicDir + flagImagePath(language.flag)));
    expect(missing).toEqual([]);
    expect(flagImagePath('GB')).toBe('/images/flags/gb.png');
  });
});

describe('search', () => {
  it.each([
    ['', 69],
    ['   ', 69],
    ['zzz', 0],
  ])('%j matches %i languages', (search, count) => {
    expect(matching(search)).toHaveLength(count);
  });

  it.each([
    ['bahasa', ['Indonesian', 'Malay']],
    // Name, native name or code, in any case; the flag does not count.
    ['IN', ['Chinese', 'Czech', 'Finnish', 'Greek', 'Hindi', 'Indonesian', 'Slovak', 'Ukrainian', 'Slovenian', 'Sinhala']],
    ['deutsch', ['German']],
    ['KO', ['Korean']],
    // Not trimmed: the blank is part of what is searched.
    [' thai', ['Thai']],
    ['thai ', []],
  ])('%j lists %j', (search, names) => {
    expect(matching(search)).toEqual(names);
  });
});

describe('the stored choice', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['absent', null, ['en']],
    ['a list', '["de","fr"]', ['de', 'fr']],
    ['an empty list', '[]', []],
    ['a code twice', '["de","en","de"]', ['de', 'en']],
    ['not JSON', '[de', ['en']],
    ['an object', '{"0":"de"}', ['en']],
    ['a list with a number', '["de",3]', ['en']],
    ['null', 'null', ['en']],
  ])('languages %s read as %j', (_, stored, expected) => {
    if (stored !== null) localStorage.setItem('dictation_languages', stored);
    expect(loadDictationLanguages()).toEqual(expected);
  });

  it.each([
    ['absent', null, true],
    ['false', 'false', false],
    ['true', 'true', true],
    ['not JSON', 'nope', true],
    ['a text', '"false"', true],
    ['a number', '0', true],
  ])('auto-detect %s reads as %s', (_, stored, expected) => {
    if (stored !== null) localStorage.setItem('dictation_auto_detect', stored);
    expect(loadDictationAutoDetect()).toBe(expected);
  });

  it('writes both records as JSON on every change', () => {
    saveDictationChoice([], false);
    expect(localStorage.getItem('dictation_languages')).toBe('[]');
    expect(localStorage.getItem('dictation_auto_detect')).toBe('false');
  });
});
