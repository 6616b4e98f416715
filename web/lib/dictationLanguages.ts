// The languages a user may speak to dictation, and the two local-storage records of the choice.
// Names are English and native names plain ASCII; neither follows the interface language.

export interface DictationLanguage {
  code: string;
  name: string;
  nativeName: string;
  flag: string;
  isPopular: boolean;
}

export const DICTATION_LANGUAGES: readonly DictationLanguage[] = [
  { code: 'en', name: 'English', nativeName: 'English', flag: 'GB', isPopular: true },
  { code: 'de', name: 'German', nativeName: 'Deutsch', flag: 'DE', isPopular: true },
  { code: 'fr', name: 'French', nativeName: 'Francais', flag: 'FR', isPopular: true },
  { code: 'es', name: 'Spanish', nativeName: 'Espanol', flag: 'ES', isPopular: true },
  { code: 'it', name: 'Italian', nativeName: 'Italiano', flag: 'IT', isPopular: true },
  { code: 'pt', name: 'Portuguese', nativeName: 'Portugues', flag: 'PT', isPopular: true },
  { code: 'nl', name: 'Dutch', nativeName: 'Nederlands', flag: 'NL', isPopular: true },
  { code: 'pl', name: 'Polish', nativeName: 'Polski', flag: 'PL', isPopular: true },
  { code: 'ru', name: 'Russian', nativeName: 'Russkiy', flag: 'RU', isPopular: true },
  { code: 'zh', name: 'Chinese', nativeName: 'Zhongwen', flag: 'CN', isPopular: true },
  { code: 'ja', name: 'Japanese', nativeName: 'Nihongo', flag: 'JP', isPopular: true },
  { code: 'ko', name: 'Korean', nativeName: 'Hangugeo', flag: 'KR', isPopular: true },
  { code: 'ar', name: 'Arabic', nativeName: 'Al-Arabiya', flag: 'SA', isPopular: false },
  { code: 'cs', name: 'Czech', nativeName: 'Cestina', flag: 'CZ', isPopular: false },
  { code: 'da', name: 'Danish', nativeName: 'Dansk', flag: 'DK', isPopular: false },
  { code: 'fi', name: 'Finnish', nativeName: 'Suomi', flag: 'FI', isPopular: false },
  { code: 'el', name: 'Greek', nativeName: 'Ellinika', flag: 'GR', isPopular: false },
  { code: 'he', name: 'Hebrew', nativeName: 'Ivrit', flag: 'IL', isPopular: false },
  { code: 'hi', name: 'Hindi', nativeName: 'Hindi', flag: 'IN', isPopular: false },
  { code: 'hu', name: 'Hungarian', nativeName: 'Magyar', flag: 'HU', isPopular: false },
  { code: 'id', name: 'Indonesian', nativeName: 'Bahasa Indonesia', flag: 'ID', isPopular: false },
  { code: 'no', name: 'Norwegian', nativeName: 'Norsk', flag: 'NO', isPopular: false },
  { code: 'ro', name: 'Romanian', nativeName: 'Romana', flag: 'RO', isPopular: false },
  { code: 'sk', name: 'Slovak', nativeName: 'Slovencina', flag: 'SK', isPopular: false },
  { code: 'sv', name: 'Swedish', nativeName: 'Svenska', flag: 'SE', isPopular: false },
  { code: 'th', name: 'Thai', nativeName: 'Phasa Thai', flag: 'TH', isPopular: false },
  { code: 'tr', name: 'Turkish', nativeName: 'Turkce', flag: 'TR', isPopular: false },
  { code: 'uk', name: 'Ukrainian', nativeName: 'Ukrainska', flag: 'UA', isPopular: false },
  { code: 'vi', name: 'Vietnamese', nativeName: 'Tieng Viet', flag: 'VN', isPopular: false },
  { code: 'bg', name: 'Bulgarian', nativeName: 'Balgarski', flag: 'BG', isPopular: false },
  { code: 'ca', name: 'Catalan', nativeName: 'Catala', flag: 'ES', isPopular: false },
  { code: 'hr', name: 'Croatian', nativeName: 'Hrvatski', flag: 'HR', isPopular: false },
  { code: 'et', name: 'Estonian', nativeName: 'Eesti', flag: 'EE', isPopular: false },
  { code: 'lv', name: 'Latvian', nativeName: 'Latviesu', flag: 'LV', isPopular: false },
  { code: 'lt', name: 'Lithuanian', nativeName: 'Lietuviu', flag: 'LT', isPopular: false },
  { code: 'ms', name: 'Malay', nativeName: 'Bahasa Melayu', flag: 'MY', isPopular: false },
  { code: 'sl', name: 'Slovenian', nativeName: 'Slovenscina', flag: 'SI', isPopular: false },
  { code: 'sr', name: 'Serbian', nativeName: 'Srpski', flag: 'RS', isPopular: false },
  { code: 'tl', name: 'Tagalog', nativeName: 'Tagalog', flag: 'PH', isPopular: false },
  { code: 'ta', name: 'Tamil', nativeName: 'Tamil', flag: 'IN', isPopular: false },
  { code: 'te', name: 'Telugu', nativeName: 'Telugu', flag: 'IN', isPopular: false },
  { code: 'bn', name: 'Bengali', nativeName: 'Bangla', flag: 'BD', isPopular: false },
  { code: 'gu', name: 'Gujarati', nativeName: 'Gujarati', flag: 'IN', isPopular: false },
  { code: 'kn', name: 'Kannada', nativeName: 'Kannada', flag: 'IN', isPopular: false },
  { code: 'ml', name: 'Malayalam', nativeName: 'Malayalam', flag: 'IN', isPopular: false },
  { code: 'mr', name: 'Marathi', nativeName: 'Marathi', flag: 'IN', isPopular: false },
  { code: 'ne', name: 'Nepali', nativeName: 'Nepali', flag: 'NP', isPopular: false },
  { code: 'pa', name: 'Punjabi', nativeName: 'Punjabi', flag: 'IN', isPopular: false },
  { code: 'sw', name: 'Swahili', nativeName: 'Kiswahili', flag: 'KE', isPopular: false },
  { code: 'ur', name: 'Urdu', nativeName: 'Urdu', flag: 'PK', isPopular: false },
  { code: 'af', name: 'Afrikaans', nativeName: 'Afrikaans', flag: 'ZA', isPopular: false },
  { code: 'az', name: 'Azerbaijani', nativeName: 'Azerbaycan', flag: 'AZ', isPopular: false },
  { code: 'be', name: 'Belarusian', nativeName: 'Belaruskaya', flag: 'BY', isPopular: false },
  { code: 'bs', name: 'Bosnian', nativeName: 'Bosanski', flag: 'BA', isPopular: false },
  { code: 'cy', name: 'Welsh', nativeName: 'Cymraeg', flag: 'GB', isPopular: false },
  { code: 'fa', name: 'Persian', nativeName: 'Farsi', flag: 'IR', isPopular: false },
  { code: 'ga', name: 'Irish', nativeName: 'Gaeilge', flag: 'IE', isPopular: false },
  { code: 'gl', name: 'Galician', nativeName: 'Galego', flag: 'ES', isPopular: false },
  { code: 'is', name: 'Icelandic', nativeName: 'Islenska', flag: 'IS', isPopular: false },
  { code: 'ka', name: 'Georgian', nativeName: 'Kartuli', flag: 'GE', isPopular: false },
  { code: 'kk', name: 'Kazakh', nativeName: 'Qazaqsha', flag: 'KZ', isPopular: false },
  { code: 'km', name: 'Khmer', nativeName: 'Khmer', flag: 'KH', isPopular: false },
  { code: 'lo', name: 'Lao', nativeName: 'Phasa Lao', flag: 'LA', isPopular: false },
  { code: 'mk', name: 'Macedonian', nativeName: 'Makedonski', flag: 'MK', isPopular: false },
  { code: 'mn', name: 'Mongolian', nativeName: 'Mongol', flag: 'MN', isPopular: false },
  { code: 'my', name: 'Myanmar', nativeName: 'Myanma', flag: 'MM', isPopular: false },
  { code: 'si', name: 'Sinhala', nativeName: 'Sinhala', flag: 'LK', isPopular: false },
  { code: 'sq', name: 'Albanian', nativeName: 'Shqip', flag: 'AL', isPopular: false },
  { code: 'uz', name: 'Uzbek', nativeName: 'Ozbek', flag: 'UZ', isPopular: false },
];

export const POPULAR_DICTATION_LANGUAGES: readonly DictationLanguage[] = DICTATION_LANGUAGES.filter(
  (language) => language.isPopular,
);

// Empty or blank text matches everything; otherwise the text, lower-cased but not trimmed, must occur
// in the lower-cased name, native name or code.
export function matchesLanguageSearch(language: DictationLanguage, search: string): boolean {
  if (search.trim() === '') return true;
  const needle = search.toLowerCase();
  return [language.name, language.nativeName, language.code].some((text) => text.toLowerCase().includes(needle));
}

export const DICTATION_LANGUAGES_KEY = 'dictation_languages';
export const DICTATION_AUTO_DETECT_KEY = 'dictation_auto_detect';
export const DEFAULT_DICTATION_LANGUAGES: readonly string[] = ['en'];

function readJson(key: string): { stored: boolean; value?: unknown } {
  const text = localStorage.getItem(key);
  if (text === null) return { stored: false };
  try {
    return { stored: true, value: JSON.parse(text) };
  } catch {
    console.warn(`[Languages] Stored ${key} is not valid JSON; using the default`);
    return { stored: true };
  }
}

// The chosen codes in the stored order, each once. Absent, unreadable or not a list of texts: ["en"].
export function loadDictationLanguages(): string[] {
  const { value } = readJson(DICTATION_LANGUAGES_KEY);
  if (!Array.isArray(value) || !value.every((code) => typeof code === 'string')) {
    return [...DEFAULT_DICTATION_LANGUAGES];
  }
  return [...new Set(value as string[])];
}

// Absent or anything but true or false: on.
export function loadDictationAutoDetect(): boolean {
  const { value } = readJson(DICTATION_AUTO_DETECT_KEY);
  return typeof value === 'boolean' ? value : true;
}

// Every change writes both records. A full or refused storage is only logged.
export function saveDictationChoice(codes: readonly string[], autoDetect: boolean): void {
  try {
    localStorage.setItem(DICTATION_LANGUAGES_KEY, JSON.stringify(codes));
    localStorage.setItem(DICTATION_AUTO_DETECT_KEY, JSON.stringify(autoDetect));
  } catch (error) {
    console.warn('[Languages] Failed to store the dictation languages:', error);
  }
}
