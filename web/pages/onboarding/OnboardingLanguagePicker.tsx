// The setup step's language dialog: the popular languages first, a search over names and codes, and
// a toggle per row.
import { Check, Search, X } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/ui/Button';
import {
  DICTATION_LANGUAGES,
  matchesLanguageSearch,
  POPULAR_DICTATION_LANGUAGES,
} from '../../lib/dictationLanguages';
import { flagImagePath } from '../../lib/flagImage';
import { mergeClassNames } from '../../lib/mergeClassNames';

const popularFirst = [...POPULAR_DICTATION_LANGUAGES, ...DICTATION_LANGUAGES.filter((language) => !language.isPopular)];

export function OnboardingLanguagePicker({
  chosen,
  onToggle,
  onClose,
}: {
  chosen: string[];
  onToggle: (code: string) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation('onboarding');
  const [search, setSearch] = useState('');
  const listed = search ? DICTATION_LANGUAGES.filter((language) => matchesLanguageSearch(language, search)) : popularFirst;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50" data-modal-dim="">
      <div role="dialog" aria-label={t('setup.languagePicker.title')} className="w-full max-w-md rounded-2xl bg-card p-6 text-card-foreground shadow-lg">
        <div className="flex items-center justify-between">
          <h2 className="text-lg font-semibold">{t('setup.languagePicker.title')}</h2>
          <button type="button" aria-label={t('common.close')} onClick={onClose} className="cursor-pointer rounded-full p-1 hover:bg-muted">
            <X className="h-4 w-4" aria-hidden />
          </button>
        </div>
        <label className="mt-4 flex items-center gap-2 rounded-lg border border-input px-3 py-2">
          <Search className="h-4 w-4 text-muted-foreground" aria-hidden />
          <input
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            placeholder={t('setup.languagePicker.search')}
            className="w-full bg-transparent text-sm outline-none"
          />
        </label>
        <ul className="mt-3 max-h-64 overflow-y-auto">
          {listed.map((language) => {
            const isChosen = chosen.includes(language.code);
            return (
              <li key={language.code}>
                <button
                  type="button"
                  data-language={language.code}
                  aria-pressed={isChosen}
                  onClick={() => onToggle(language.code)}
                  className={mergeClassNames(
                    'flex w-full cursor-pointer items-center gap-3 rounded-lg px-3 py-2 text-left text-sm',
                    isChosen ? 'bg-muted' : 'hover:bg-muted/60',
                  )}
                >
                  <img src={flagImagePath(language.flag)} alt="" className="w-6 rounded-sm" />
                  <span className="font-medium">{language.name}</span>
                  {language.nativeName !== language.name && <span className="text-muted-foreground">{language.nativeName}</span>}
                  {isChosen && <Check className="ml-auto h-4 w-4 text-green-600" aria-hidden />}
                </button>
              </li>
            );
          })}
        </ul>
        <div className="mt-4 flex justify-center">
          <Button onClick={onClose}>{t('common.done')}</Button>
        </div>
      </div>
    </div>
  );
}
