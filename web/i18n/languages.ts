import i18next, { type BackendModule, type i18n, type Resource } from 'i18next';
import LanguageDetector from 'i18next-browser-languagedetector';
import { initReactI18next } from 'react-i18next';

// The first language is the fallback of every chain.
export const supportedLanguages = ['en', 'de', 'pt', 'pt-BR'] as const;
export type SupportedLanguage = (typeof supportedLanguages)[number];

export interface LanguageName {
  name: string;
  nativeName: string;
  flag: string;
}

export const languageNames: Record<SupportedLanguage, LanguageName> = {
  en: { name: 'English', nativeName: 'English', flag: 'GB' },
  de: { name: 'German', nativeName: 'Deutsch', flag: 'DE' },
  pt: { name: 'Portuguese (Portugal)', nativeName: 'Português (Portugal)', flag: 'PT' },
  'pt-BR': { name: 'Portuguese (Brazil)', nativeName: 'Português (Brasil)', flag: 'BR' },
};

export const rtlLanguages = ['ar', 'he', 'fa'];

export const namespaces = [
  'common',
  'home',
  'settings',
  'history',
  'help',
  'permissions',
  'dictionary',
  'snippets',
  'style',
  'notes',
  'statistics',
  'onboarding',
  'teams',
  'community',
] as const;

// The interface language persists across restarts under this local-storage key only.
export const UI_LANGUAGE_STORAGE_KEY = 'ui_language';

// Only Brazilian Portuguese keeps its region, compared exactly: "pt-br" as some webviews report it
// counts as European Portuguese, and "de-AT" as German.
export function convertDetectedLanguage(code: string): string {
  return code === 'pt-BR' ? code : code.split('-')[0];
}

function applyDocumentLanguage(language: string) {
  if (typeof document === 'undefined') return;
  const root = document.documentElement;
  root.lang = language;
  root.dir = rtlLanguages.includes(language.split('-')[0]) ? 'rtl' : 'ltr';
}

// Builds an initialised translation instance over the given resources (one object per language and
// namespace). With built-in resources only, initialisation completes before this returns; a backend
// supplies the languages the resources lack, loaded before the instance switches to one of them.
export function createTranslations(resources: Resource, backend?: BackendModule): i18n {
  const instance = i18next.createInstance();
  instance.use(LanguageDetector).use(initReactI18next);
  if (backend) instance.use(backend);
  instance.on('languageChanged', applyDocumentLanguage);
  void instance.init({
    resources,
    partialBundledLanguages: backend !== undefined,
    initAsync: false,
    fallbackLng: { 'pt-BR': ['pt', 'en'], pt: ['en'], de: ['en'], default: ['en'] },
    supportedLngs: [...supportedLanguages],
    defaultNS: 'common',
    ns: [...namespaces],
    fallbackNS: false,
    // `pasteShortcut` names the paste chord in force in every text that tells how to paste; the
    // stored choice replaces the native default once it is read.
    interpolation: { escapeValue: false, defaultVariables: { pasteShortcut: 'Ctrl+Alt+V' } },
    detection: {
      order: ['localStorage', 'navigator', 'htmlTag'],
      lookupLocalStorage: UI_LANGUAGE_STORAGE_KEY,
      caches: ['localStorage'],
      convertDetectedLanguage,
    },
    react: { useSuspense: false },
  });
  return instance;
}
