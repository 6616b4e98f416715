// The tutorial step: three imitated applications to dictate into with the real hotkey. While the page
// is shown, tutorial mode keeps these practice dictations out of the history, and each field forces
// the writing style of its application while it has the focus.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { OnboardingLayout } from '../../components/onboarding/OnboardingLayout';
import { Button } from '../../components/ui/Button';
import { KeyCapText } from '../../components/ui/KeyCapText';
import { invoke, subscribe } from '../../lib/bridge';
import type { RecordingMode } from '../../lib/desktopContract';
import { useHotkey } from '../../lib/hotkey/useHotkey';
import { useOverlay } from '../../lib/overlay/useOverlay';
import { usePlatform } from '../../lib/usePlatform';
import { useAuth } from '../../providers/AuthProvider';
import { useOnboardingContext } from '../../providers/OnboardingProvider';
import {
  completesByLength,
  firstNameOf,
  nextTab,
  tabCompletedByDictation,
  tutorialTabStyles,
  type TutorialTabName,
} from './tutorial';
import { TutorialPanel } from './TutorialPanel';

const ignore = () => undefined;

export function OnboardingLearnPage() {
  const { t } = useTranslation('onboarding');
  const navigate = useNavigate();
  const { hotkeyDisplayName, isMac } = usePlatform();
  const { status, isEmailVerified, accessToken, user, ensureValidToken } = useAuth();
  const { completeStep } = useOnboardingContext();
  const overlay = useOverlay();
  const [activeTab, setActiveTab] = useState<TutorialTabName>('message');
  const [completedTabs, setCompletedTabs] = useState<TutorialTabName[]>([]);
  const [texts, setTexts] = useState<Record<TutorialTabName, string>>({ message: '', email: '', note: '' });
  const [focusedField, setFocusedField] = useState<TutorialTabName | null>(null);
  const focused = useRef<TutorialTabName | null>(null);
  const mode = useRef<RecordingMode>('hold');
  const canDictate = status === 'authenticated' && isEmailVerified && accessToken !== null;

  const { isRecordingActive } = useHotkey({
    autoRegister: canDictate,
    onRecordingStart: (started) => {
      mode.current = started;
      overlay.sendRecordingState('recording', started).catch(ignore);
    },
    onRecordingStop: () => overlay.sendRecordingState('processing', mode.current).catch(ignore),
  });

  useEffect(() => {
    invoke('set_tutorial_mode', { enabled: true }).catch(ignore);
    return () => void invoke('set_tutorial_mode', { enabled: false }).catch(ignore);
  }, []);

  useEffect(() => {
    overlay.sendAuthStatus(canDictate).catch(ignore);
  }, [overlay, canDictate]);

  const complete = useCallback((tab: TutorialTabName) => {
    setCompletedTabs((done) => (done.includes(tab) ? done : [...done, tab]));
  }, []);

  useEffect(() => {
    const removers = [
      subscribe<{ level: number }>('native-audio-level', ({ level }) => void overlay.sendAudioLevel(level).catch(ignore)),
      subscribe<{ text?: string }>('native-transcription-complete', ({ text }) => {
        overlay.sendRecordingState('hidden', mode.current).catch(ignore);
        const tab = tabCompletedByDictation(text ?? '', focused.current);
        if (tab) complete(tab);
      }),
      subscribe('token-refresh-needed', () => {
        overlay.sendRecordingState('hidden', mode.current).catch(ignore);
        ensureValidToken(true).catch(ignore);
      }),
    ];
    return () => removers.forEach((remove) => remove());
  }, [overlay, complete, ensureValidToken]);

  const changeFocus = (tab: TutorialTabName | null) => {
    focused.current = tab;
    setFocusedField(tab);
    invoke('set_style_override', { style: tab ? tutorialTabStyles[tab] : null }).catch(ignore);
  };

  const changeText = (tab: TutorialTabName, text: string) => {
    setTexts((all) => ({ ...all, [tab]: text }));
    if (completesByLength(tab, text)) complete(tab);
  };

  const finish = async () => {
    await completeStep(5);
    navigate('/onboarding/success');
  };

  const anyComplete = completedTabs.length > 0;
  return (
    <div data-page="OnboardingLearnPage">
      <OnboardingLayout
        step="learn"
        showBack
        rightContent={
          <TutorialPanel
            activeTab={activeTab}
            completedTabs={completedTabs}
            hotkey={hotkeyDisplayName}
            isMac={isMac}
            texts={texts}
            firstName={firstNameOf(user?.name, t('tutorials.gmail.defaultName'))}
            onTextChange={changeText}
            onTabChange={setActiveTab}
            onNextTab={() => setActiveTab((tab) => nextTab(tab) ?? tab)}
            onContinue={() => void finish()}
            isRecording={isRecordingActive}
            focusedField={focusedField}
            onFocusChange={changeFocus}
          />
        }
      >
        <h1 className="text-3xl font-bold">{t('tutorials.title')}</h1>
        <p className="mt-2 text-muted-foreground">
          <KeyCapText i18nKey="onboarding:tutorials.subtitle" values={{ hotkey: hotkeyDisplayName }} />
        </p>
        <Button
          variant={anyComplete ? 'primary' : 'secondary'}
          size="lg"
          className="mt-8 self-start"
          onClick={() => void finish()}
        >
          {anyComplete ? t('common.continue') : t('common.skip')}
        </Button>
      </OnboardingLayout>
    </div>
  );
}
