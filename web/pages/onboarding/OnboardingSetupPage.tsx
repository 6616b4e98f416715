// The setup step: the microphone check, the hotkey press test and the languages the user speaks, in
// three stages on one page; Continue reports the languages and the step and leads to the tutorial, or
// straight into the application for a member of a team.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { HotkeyCaptureModal } from '../../components/hotkey/HotkeyCaptureModal';
import { OnboardingLayout } from '../../components/onboarding/OnboardingLayout';
import { KeyCapText } from '../../components/ui/KeyCapText';
import { subscribe } from '../../lib/bridge';
import { useHotkey } from '../../lib/hotkey/useHotkey';
import { usePlatform } from '../../lib/usePlatform';
import { useTeam } from '../../providers/TeamProvider';
import { useOnboardingContext } from '../../providers/OnboardingProvider';
import { OnboardingLanguagePicker } from './OnboardingLanguagePicker';
import { SetupTestPanel, type AudioInput, type SetupStage } from './SetupTestPanel';
import { useMicLevel } from './useMicLevel';

const previousStage: Record<SetupStage, SetupStage | null> = { microphone: null, hotkey: 'microphone', language: 'hotkey' };

// The webview's audio inputs; a failed enumeration gives none.
async function audioInputs(): Promise<AudioInput[] | null> {
  try {
    const all = await navigator.mediaDevices.enumerateDevices();
    return all.filter((device) => device.kind === 'audioinput').map(({ deviceId, label }) => ({ deviceId, label }));
  } catch {
    return null;
  }
}

export function OnboardingSetupPage() {
  const { t, i18n } = useTranslation('onboarding');
  const navigate = useNavigate();
  const { hotkeyDisplayName, translateHotkey } = usePlatform();
  const { saveLanguages, completeStep, skipOnboarding } = useOnboardingContext();
  const { hasTeam } = useTeam();
  const [stage, setStage] = useState<SetupStage>('microphone');
  const [languages, setLanguages] = useState(() => [i18n.language?.split('-')[0] || 'en']);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  const [devices, setDevices] = useState<AudioInput[]>([]);
  const [selectedDeviceId, setSelectedDeviceId] = useState('');
  const [deviceListOpen, setDeviceListOpen] = useState(false);
  const [hotkeyPressed, setHotkeyPressed] = useState(false);
  const [captureOpen, setCaptureOpen] = useState(false);
  const [savedHotkey, setSavedHotkey] = useState<string | null>(null);

  // Raised when the inputs may have changed: a capture has opened (before it, the webview may name
  // none) or a device came or went.
  const [inputsRound, setInputsRound] = useState(0);
  const listAgain = useCallback(() => setInputsRound((round) => round + 1), []);
  const level = useMicLevel(stage === 'microphone', selectedDeviceId, listAgain);
  // On a first run nothing holds the hotkey yet: the press test registers the configured one.
  useHotkey({ autoRegister: stage === 'hotkey' });

  useEffect(() => {
    let current = true;
    void audioInputs().then((inputs) => {
      if (!current || !inputs) return;
      setDevices(inputs);
      if (inputs.length > 0) setSelectedDeviceId((selected) => selected || inputs[0].deviceId);
    });
    return () => {
      current = false;
    };
  }, [selectedDeviceId, inputsRound]);

  useEffect(() => {
    const media = navigator.mediaDevices;
    if (!media?.addEventListener) return;
    media.addEventListener('devicechange', listAgain);
    return () => media.removeEventListener('devicechange', listAgain);
  }, [listAgain]);

  useEffect(() => {
    if (stage !== 'hotkey') return;
    const removers = [subscribe('hotkey-down', () => setHotkeyPressed(true)), subscribe('hotkey-up', () => setHotkeyPressed(false))];
    return () => removers.forEach((remove) => remove());
  }, [stage]);

  const closeDeviceList = useCallback(() => setDeviceListOpen(false), []);

  const back = () => {
    const previous = previousStage[stage];
    if (previous) setStage(previous);
    else navigate('/onboarding/permissions');
  };

  // The three results are not looked at: a failed save only sets the provider's error.
  const finish = async () => {
    const teamMember = hasTeam;
    setSubmitting(true);
    await saveLanguages(languages);
    await completeStep(4);
    if (teamMember) {
      await skipOnboarding();
      navigate('/');
    } else {
      navigate('/onboarding/learn');
    }
    setSubmitting(false);
  };

  const toggleLanguage = (code: string) =>
    setLanguages((chosen) => (chosen.includes(code) ? chosen.filter((other) => other !== code) : [...chosen, code]));

  const hotkeyText = savedHotkey
    ? translateHotkey(savedHotkey).replace(/Control/g, 'Ctrl').replace(/Command/g, 'Cmd')
    : hotkeyDisplayName;

  return (
    <div data-page="OnboardingSetupPage" data-stage={stage}>
      <OnboardingLayout
        step="setup"
        showBack
        onBack={back}
        rightContent={
          <SetupTestPanel
            stage={stage}
            level={level}
            hotkeyPressed={hotkeyPressed}
            hotkeyText={hotkeyText}
            languages={languages}
            devices={devices}
            selectedDeviceId={selectedDeviceId}
            deviceListOpen={deviceListOpen}
            submitting={submitting}
            onMicrophoneConfirmed={() => setStage('hotkey')}
            onToggleDeviceList={() => setDeviceListOpen((open) => !open)}
            onCloseDeviceList={closeDeviceList}
            onChooseDevice={(deviceId) => {
              setSelectedDeviceId(deviceId);
              setDeviceListOpen(false);
            }}
            onHotkeyConfirmed={() => setStage('language')}
            onHotkeyRejected={() => setCaptureOpen(true)}
            onChangeLanguages={() => setPickerOpen(true)}
            onContinue={() => void finish()}
          />
        }
      >
        <h1 className="text-3xl font-bold">{t(`setup.${stage}.title`)}</h1>
        <p className="mt-2 text-muted-foreground">
          {stage === 'hotkey' ? (
            <KeyCapText i18nKey="onboarding:setup.hotkey.subtitle" values={{ hotkey: hotkeyDisplayName }} />
          ) : (
            t(`setup.${stage}.subtitle`)
          )}
        </p>
        {stage === 'language' && <p className="mt-2 text-muted-foreground">{t('setup.language.description')}</p>}
      </OnboardingLayout>
      {pickerOpen && <OnboardingLanguagePicker chosen={languages} onToggle={toggleLanguage} onClose={() => setPickerOpen(false)} />}
      {captureOpen && <HotkeyCaptureModal onClose={() => setCaptureOpen(false)} onSaved={setSavedHotkey} />}
    </div>
  );
}
