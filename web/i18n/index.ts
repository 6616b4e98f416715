// The one translation instance of a window, set up when the shared code is first evaluated (the main
// page and the overlay page both import it).
import type { Resource } from 'i18next';
import { createTranslations } from './languages';

export { languageNames, supportedLanguages } from './languages';
export type { SupportedLanguage } from './languages';

const files = import.meta.glob<{ default: Record<string, unknown> }>('./locales/*/*.json', { eager: true });

function collectResources(): Resource {
  const resources: Resource = {};
  for (const [path, module] of Object.entries(files)) {
    const [, language, namespace] = /\.\/locales\/([^/]+)\/([^/]+)\.json$/.exec(path)!;
    (resources[language] ??= {})[namespace] = module.default;
  }
  return resources;
}

const i18n = createTranslations(collectResources());
export default i18n;
