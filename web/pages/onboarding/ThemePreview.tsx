import { Moon, Sun } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { ThemeChoice } from '../../lib/appSettings';
import { mergeClassNames } from '../../lib/mergeClassNames';

// The system's own scheme is asked each time the preview is drawn.
function prefersDark(): boolean {
  return typeof window !== 'undefined' && !!window.matchMedia?.('(prefers-color-scheme: dark)').matches;
}

export function ThemePreview({ mode }: { mode: ThemeChoice }) {
  const { t } = useTranslation('onboarding');
  const dark = mode === 'dark' || (mode === 'system' && prefersDark());
  const active = 'scale-100 opacity-100 animate-pulse';
  const inactive = 'scale-90 opacity-40';
  return (
    <div className="flex flex-col items-center gap-8 text-center">
      <div className="relative">
        <div
          data-testid="theme-preview"
          data-dark={dark}
          className={mergeClassNames(
            'flex h-48 w-64 items-center justify-center rounded-3xl p-6 shadow-xl transition-colors duration-300',
            dark ? 'bg-gradient-to-br from-gray-800 to-gray-950' : 'bg-gradient-to-br from-white to-gray-100',
          )}
        >
          <div
            className={mergeClassNames(
              'flex h-full w-full items-center justify-center rounded-2xl text-5xl font-bold',
              dark ? 'bg-indigo-900/60 text-white' : 'bg-indigo-100 text-indigo-900',
            )}
          >
            Aa
          </div>
        </div>
        <span
          className={mergeClassNames(
            'absolute -top-5 -left-5 flex h-12 w-12 items-center justify-center rounded-full bg-yellow-300 text-yellow-700 transition-all duration-300',
            dark ? inactive : active,
          )}
        >
          <Sun className="h-6 w-6" aria-hidden />
        </span>
        <span
          className={mergeClassNames(
            'absolute -right-5 -bottom-5 flex h-12 w-12 items-center justify-center rounded-full bg-indigo-500 text-white transition-all duration-300',
            dark ? active : inactive,
          )}
        >
          <Moon className="h-6 w-6" aria-hidden />
        </span>
      </div>
      <div className="max-w-sm">
        <p className="text-xl font-semibold">{t('theme.illustration.title')}</p>
        <p className="mt-2 text-sm text-muted-foreground">{t('theme.illustration.description')}</p>
      </div>
    </div>
  );
}
