import { Type } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { StyleCard } from './StyleCard';
import {
  DEFAULT_CATEGORY_STYLES,
  STYLE_CATEGORIES,
  loadCategoryStyle,
  saveCategoryStyle,
  type StyleCategory,
  type WritingStyle,
} from './writingStyles';

type Choices = Record<StyleCategory, WritingStyle>;

// The writing style per kind of application. The native transcription client reads the stored choice
// at each dictation, so the page writes the setting and sends nothing else.
export function StylePage() {
  const { t } = useTranslation('style');
  const [shown, setShown] = useState<StyleCategory>('personal');
  const [choices, setChoices] = useState<Choices>({ ...DEFAULT_CATEGORY_STYLES });
  const [loading, setLoading] = useState(true);
  const [saveFailed, setSaveFailed] = useState(false);
  // What the settings table holds, as far as this page knows: a failed write goes back to it.
  const stored = useRef<Choices>({ ...DEFAULT_CATEGORY_STYLES });

  useEffect(() => {
    let alive = true;
    Promise.all(STYLE_CATEGORIES.map((category) => loadCategoryStyle(category.id)))
      .then((styles) => {
        if (!alive) return;
        const loaded = Object.fromEntries(STYLE_CATEGORIES.map((category, i) => [category.id, styles[i]])) as Choices;
        stored.current = { ...loaded };
        setChoices(loaded);
      })
      // Any failed read leaves all five at their defaults.
      .catch(() => {})
      .finally(() => {
        if (alive) setLoading(false);
      });
    return () => {
      alive = false;
    };
  }, []);

  const choose = (category: StyleCategory, style: WritingStyle) => {
    setSaveFailed(false);
    setChoices((current) => ({ ...current, [category]: style }));
    saveCategoryStyle(category, style).then(
      () => {
        stored.current = { ...stored.current, [category]: style };
      },
      () => {
        // Shows what the next dictation will really use; a later choice made meanwhile stays.
        setChoices((current) => (current[category] === style ? { ...current, [category]: stored.current[category] } : current));
        setSaveFailed(true);
      },
    );
  };

  const info = STYLE_CATEGORIES.find((category) => category.id === shown)!;
  return (
    <div data-page="StylePage" data-loading={loading ? '' : undefined} className="flex flex-col gap-6">
      <div className="flex items-center gap-3">
        <Type className="h-8 w-8 text-brand-primary" aria-hidden="true" />
        <h1 className="font-heading text-2xl font-semibold">{t('title')}</h1>
      </div>

      <div>
        <div role="tablist" className="flex gap-6 border-b border-border">
          {STYLE_CATEGORIES.map((category) => (
            <button
              key={category.id}
              type="button"
              role="tab"
              aria-selected={category.id === shown}
              onClick={() => setShown(category.id)}
              className={mergeClassNames(
                '-mb-px cursor-pointer border-b-2 pb-3 text-sm font-medium transition-colors',
                category.id === shown
                  ? 'border-foreground text-foreground'
                  : 'border-transparent text-muted-foreground hover:text-foreground',
              )}
            >
              {t(category.labelKey)}
            </button>
          ))}
        </div>
        {saveFailed && (
          <p role="alert" className="mt-3 text-sm text-destructive">
            {t('errors.saveFailed')}
          </p>
        )}
      </div>

      <div data-slot="style-info" className="flex items-center gap-4 rounded-xl border border-brand-primary/20 bg-brand-primary/10 p-4">
        <div className="flex gap-1">
          {info.appIcons.map((app) => (
            <img key={app.name} src={app.icon} alt={app.name} title={app.name} className="h-10 w-10 rounded-lg" />
          ))}
        </div>
        <div>
          <p className="text-sm font-medium">{t(info.infoTitleKey)}</p>
          <p className="text-xs text-muted-foreground">{t(info.infoAvailabilityKey)}</p>
        </div>
      </div>

      {!loading && (
        <div className="grid grid-cols-2 gap-4 lg:grid-cols-4">
          {info.availableStyles.map((style) => (
            <StyleCard
              key={style}
              styleId={style}
              category={shown}
              isSelected={choices[shown] === style}
              onSelect={() => choose(shown, style)}
            />
          ))}
        </div>
      )}
    </div>
  );
}
