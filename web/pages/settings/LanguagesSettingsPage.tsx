// The languages the user speaks and whether dictation detects the language itself. Only local
// storage is read and written, and only once the user changes something.
import { ChevronUp, Languages, Minus, Plus, Search } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Switch } from '../../components/ui/Switch';
import {
  DICTATION_LANGUAGES,
  loadDictationAutoDetect,
  loadDictationLanguages,
  matchesLanguageSearch,
  saveDictationChoice,
  type DictationLanguage,
} from '../../lib/dictationLanguages';
import { flagImagePath } from '../../lib/flagImage';
import { SettingsSubpageHeader } from './SettingsSubpageHeader';

const OTHER_LANGUAGE_COUNT = DICTATION_LANGUAGES.filter((language) => !language.isPopular).length;

function LanguageRow({
  language,
  chosen,
  onToggle,
}: {
  language: DictationLanguage;
  chosen: boolean;
  onToggle: () => void;
}) {
  const { t } = useTranslation('settings');
  const label = chosen ? t('languages.actions.remove') : t('languages.actions.add');
  return (
    <li data-language={language.code} className="flex items-center gap-3 px-4 py-2.5">
      <img src={flagImagePath(language.flag)} alt="" className="w-6 shrink-0 rounded-sm" />
      <div className="min-w-0 flex-1">
        <div className="text-sm font-medium">{language.name}</div>
        {language.nativeName !== language.name && (
          <div className="text-xs text-muted-foreground">{language.nativeName}</div>
        )}
      </div>
      <button
        type="button"
        title={label}
        aria-label={`${label} ${language.name}`}
        onClick={onToggle}
        className={
          chosen
            ? 'flex h-7 w-7 cursor-pointer items-center justify-center rounded-full text-red-500 hover:bg-red-500/10'
            : 'flex h-7 w-7 cursor-pointer items-center justify-center rounded-full text-green-600 hover:bg-green-600/10'
        }
      >
        {chosen ? <Minus className="h-4 w-4" aria-hidden /> : <Plus className="h-4 w-4" aria-hidden />}
      </button>
    </li>
  );
}

export function LanguagesSettingsPage() {
  const { t } = useTranslation('settings');
  const [autoDetect, setAutoDetect] = useState(loadDictationAutoDetect);
  const [chosen, setChosen] = useState(loadDictationLanguages);
  const [search, setSearch] = useState('');
  const [expanded, setExpanded] = useState(false);

  const change = (codes: string[], detect: boolean) => {
    setChosen(codes);
    setAutoDetect(detect);
    saveDictationChoice(codes, detect);
  };
  const add = (code: string) => {
    if (!chosen.includes(code)) change([...chosen, code], autoDetect);
  };
  const remove = (code: string) => change(chosen.filter((other) => other !== code), autoDetect);

  const known = new Map(DICTATION_LANGUAGES.map((language) => [language.code, language]));
  const chosenLanguages = chosen.flatMap((code) => known.get(code) ?? []);
  const searching = search.trim() !== '';
  const unchosen = DICTATION_LANGUAGES.filter(
    (language) => !chosen.includes(language.code) && matchesLanguageSearch(language, search),
  );
  const listed = searching ? unchosen : unchosen.filter((language) => !language.isPopular);
  const showList = searching || expanded;
  const allChosen = DICTATION_LANGUAGES.every((language) => chosen.includes(language.code));

  const row = (language: DictationLanguage, isChosen: boolean) => (
    <LanguageRow
      key={language.code}
      language={language}
      chosen={isChosen}
      onToggle={() => (isChosen ? remove(language.code) : add(language.code))}
    />
  );

  return (
    <div data-page="LanguagesSettingsPage" className="mx-auto flex w-full max-w-2xl flex-col gap-6 p-6">
      <SettingsSubpageHeader title={t('languages.title')} subtitle={t('languages.subtitle')} />

      <div className="flex items-center gap-4 rounded-xl border border-border bg-card p-4">
        <div className="flex h-10 w-10 items-center justify-center rounded-lg bg-primary/10 text-primary">
          <Languages className="h-5 w-5" aria-hidden />
        </div>
        <div className="flex-1">
          <div className="text-sm font-medium" id="dictation-auto-detect">
            {t('languages.autoDetect.label')}
          </div>
          <div className="text-xs text-muted-foreground">{t('languages.autoDetect.description')}</div>
        </div>
        <Switch
          checked={autoDetect}
          onCheckedChange={(next) => change(chosen, next)}
          aria-label={t('languages.autoDetect.label')}
        />
      </div>

      <section className="flex flex-col gap-2" data-section="selected">
        <h2 className="text-sm font-semibold">
          {t('languages.selected.title')} {t('languages.selected.count', { count: chosen.length })}
        </h2>
        <div className="rounded-xl border border-border bg-card">
          {chosenLanguages.length === 0 ? (
            <p className="px-4 py-3 text-sm text-muted-foreground">{t('languages.selected.empty')}</p>
          ) : (
            <ul className="divide-y divide-border">{chosenLanguages.map((language) => row(language, true))}</ul>
          )}
        </div>
      </section>

      <section className="flex flex-col gap-2" data-section="add">
        <h2 className="text-sm font-semibold">{t('languages.add.title')}</h2>
        <label className="flex items-center gap-2 rounded-lg border border-border bg-card px-3 py-2">
          <Search className="h-4 w-4 text-muted-foreground" aria-hidden />
          <input
            type="search"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            placeholder={t('languages.add.searchPlaceholder')}
            className="flex-1 bg-transparent text-sm outline-none"
          />
        </label>
        {!searching && (
          <>
            <h3 className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">
              {t('languages.add.popular')}
            </h3>
            <ul className="divide-y divide-border rounded-xl border border-border bg-card" data-list="popular">
              {unchosen.filter((language) => language.isPopular).map((language) => row(language, false))}
            </ul>
            <button
              type="button"
              aria-expanded={expanded}
              onClick={() => setExpanded(!expanded)}
              className="flex cursor-pointer items-center justify-between rounded-lg px-2 py-2 text-sm font-medium hover:bg-muted"
            >
              <span>{t('languages.add.all', { count: OTHER_LANGUAGE_COUNT })}</span>
              <ChevronUp
                className={expanded ? 'h-4 w-4 rotate-180 transition-transform' : 'h-4 w-4 transition-transform'}
                aria-hidden
              />
            </button>
          </>
        )}
        {showList && (
          <div className="max-h-80 overflow-y-auto rounded-xl border border-border bg-card" data-list="all">
            <ul className="divide-y divide-border">{listed.map((language) => row(language, false))}</ul>
            {searching && unchosen.length === 0 && (
              <p className="px-4 py-3 text-sm text-muted-foreground">{t('languages.add.noMatch')}</p>
            )}
            {!searching && allChosen && (
              <p className="px-4 py-3 text-sm text-muted-foreground">{t('languages.add.allSelected')}</p>
            )}
          </div>
        )}
      </section>
    </div>
  );
}
