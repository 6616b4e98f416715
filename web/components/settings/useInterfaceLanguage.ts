// The interface language, changed everywhere it is kept: the translations, the local storage the
// language detection reads at start, the local settings and, when signed in, the profile.
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../../lib/bridge';
import { UI_LANGUAGE_STORAGE_KEY } from '../../i18n/languages';
import { useAuth } from '../../providers/AuthProvider';

export interface InterfaceLanguage {
  currentLanguage: string;
  changeLanguage: (code: string) => Promise<void>;
}

export function useInterfaceLanguage(): InterfaceLanguage {
  const { i18n } = useTranslation();
  const { status, updateProfile } = useAuth();
  const changeLanguage = useCallback(
    async (code: string) => {
      await i18n.changeLanguage(code);
      try {
        localStorage.setItem(UI_LANGUAGE_STORAGE_KEY, code);
      } catch (error) {
        console.warn('Failed to keep the interface language:', error);
      }
      // Nothing reads this row back; it is kept for the native side's records.
      await invoke('db_set_setting', { key: 'ui_language', value: code }).catch(() => undefined);
      if (status === 'authenticated') await updateProfile({ language: code }).catch(() => undefined);
    },
    [i18n, status, updateProfile],
  );
  return { currentLanguage: i18n.language, changeLanguage };
}
