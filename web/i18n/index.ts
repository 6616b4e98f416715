// The one translation instance of a window, set up when the shared code is first evaluated (the main
// page and the overlay page both import it).
import type { BackendModule, Resource } from 'i18next';
import { createTranslations } from './languages';

export { languageNames, supportedLanguages } from './languages';
export type { SupportedLanguage } from './languages';

type LocaleFile = { default: Record<string, unknown> };

// English, the fallback of every chain, is built into the module; every other language is a module of
// its own per namespace, fetched when the window starts in it or switches to it.
const builtIn = import.meta.glob<LocaleFile>('./locales/en/*.json', { eager: true });
const onDemand = import.meta.glob<LocaleFile>(['./locales/*/*.json', '!./locales/en/*.json']);

function collectResources(): Resource {
  const resources: Resource = {};
  for (const [path, module] of Object.entries(builtIn)) {
    const [, language, namespace] = /\.\/locales\/([^/]+)\/([^/]+)\.json$/.exec(path)!;
    (resources[language] ??= {})[namespace] = module.default;
  }
  return resources;
}

const localeFiles: BackendModule = {
  type: 'backend',
  init() {},
  read(language, namespace, callback) {
    const load = onDemand[`./locales/${language}/${namespace}.json`];
    // A language without this file has nothing to add: its fallback chain answers.
    if (!load) return callback(null, {});
    load().then(
      (module) => callback(null, module.default),
      (error: unknown) => callback(error instanceof Error ? error : new Error(String(error)), null),
    );
  },
};

const i18n = createTranslations(collectResources(), localeFiles);
export default i18n;

// Settles once the start language's texts are in (at once for English), so that a window does not
// show its first screen in the fallback language and then again in its own.
export const translationsReady: Promise<void> = i18n.isInitialized
  ? Promise.resolve()
  : new Promise((resolve) => i18n.on('initialized', () => resolve()));
