import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { loadSettings, updateSettings, type ThemeChoice } from '../lib/appSettings';
import { exposeToAutomation } from '../lib/automation';
import { emit } from '../lib/bridge';

export type ResolvedTheme = 'light' | 'dark';

export interface ThemeState {
  theme: ThemeChoice;
  resolvedTheme: ResolvedTheme;
  isLoading: boolean;
  setTheme: (theme: ThemeChoice) => void;
}

const DARK_QUERY = '(prefers-color-scheme: dark)';
export const THEME_CHANGED_EVENT = 'theme-changed';

function systemScheme(): ResolvedTheme {
  if (typeof window === 'undefined' || !window.matchMedia) return 'light';
  return window.matchMedia(DARK_QUERY).matches ? 'dark' : 'light';
}

function resolve(theme: ThemeChoice): ResolvedTheme {
  return theme === 'system' ? systemScheme() : theme;
}

// Sets the class first, so a failed emit still leaves this window right; the overlay follows the event.
function applyScheme(scheme: ResolvedTheme) {
  document.documentElement.classList.toggle('dark', scheme === 'dark');
  emit(THEME_CHANGED_EVENT, { theme: scheme }).catch(() => undefined);
}

// The early paint of index.html cannot wait for the settings: it reads this copy of the choice.
export const EARLY_THEME_KEY = 'theme';

function earlyChoice(): ThemeChoice {
  try {
    const kept = localStorage.getItem(EARLY_THEME_KEY);
    return kept === 'light' || kept === 'dark' ? kept : 'system';
  } catch {
    return 'system';
  }
}

function keepForEarlyPaint(choice: ThemeChoice) {
  try {
    localStorage.setItem(EARLY_THEME_KEY, choice);
  } catch {
    // The next start paints from the system scheme until the settings are read.
  }
}

const ThemeContext = createContext<ThemeState | undefined>(undefined);

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [theme, setThemeState] = useState<ThemeChoice>('system');
  const [resolvedTheme, setResolvedTheme] = useState<ResolvedTheme>(() => resolve(earlyChoice()));
  const [isLoading, setIsLoading] = useState(true);
  const started = useRef(false);

  // Once per provider: strict mode's second mount must not emit the start-up pair again.
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    // Until the settings are read, the copy the first paint used: no flash of the system scheme.
    applyScheme(resolve(earlyChoice()));
    loadSettings()
      .then((settings) => {
        const stored = settings.ui?.theme;
        const choice: ThemeChoice = stored === 'light' || stored === 'dark' || stored === 'system' ? stored : 'system';
        const scheme = resolve(choice);
        setThemeState(choice);
        setResolvedTheme(scheme);
        applyScheme(scheme);
        keepForEarlyPaint(choice);
      })
      .catch(() => {
        const scheme = systemScheme();
        setResolvedTheme(scheme);
        applyScheme(scheme);
      })
      .finally(() => setIsLoading(false));
  }, []);

  useEffect(() => {
    if (theme !== 'system' || !window.matchMedia) return;
    const query = window.matchMedia(DARK_QUERY);
    const onChange = (event: MediaQueryListEvent) => {
      const scheme: ResolvedTheme = event.matches ? 'dark' : 'light';
      setResolvedTheme(scheme);
      applyScheme(scheme);
    };
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, [theme]);

  const setTheme = useCallback((choice: ThemeChoice) => {
    const scheme = resolve(choice);
    setThemeState(choice);
    setResolvedTheme(scheme);
    applyScheme(scheme);
    keepForEarlyPaint(choice);
    // A failed store leaves the choice in force until the next start.
    updateSettings({ ui: { theme: choice } }).catch((error: unknown) =>
      console.warn('[Theme] Failed to store the theme:', error),
    );
  }, []);

  useEffect(() => exposeToAutomation('setTheme', setTheme), [setTheme]);

  const value = useMemo(() => ({ theme, resolvedTheme, isLoading, setTheme }), [theme, resolvedTheme, isLoading, setTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeState {
  const value = useContext(ThemeContext);
  if (!value) throw new Error('useTheme must be used within a ThemeProvider');
  return value;
}
