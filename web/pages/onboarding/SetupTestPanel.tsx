// The setup step's right panel: the microphone check with its level meter and device list, the
// hotkey press test and the chosen languages, one stage at a time.
import { Check, ChevronDown, Globe, Mic, Plus } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/ui/Button';
import { DICTATION_LANGUAGES } from '../../lib/dictationLanguages';
import { flagImagePath } from '../../lib/flagImage';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { barHeight, isLevelLit, LEVEL_BAR_WEIGHTS } from './micLevel';

export type SetupStage = 'microphone' | 'hotkey' | 'language';

export interface AudioInput {
  deviceId: string;
  label: string;
}

export const inputLabel = (device: AudioInput) => device.label || `Microphone ${device.deviceId.slice(0, 8)}`;

export function MicLevelBars({ level }: { level: number }) {
  const lit = isLevelLit(level);
  return (
    <div data-testid="mic-level" data-level={level.toFixed(3)} data-lit={lit} className="flex h-16 items-center justify-center gap-1">
      {LEVEL_BAR_WEIGHTS.map((weight, index) => (
        <span
          key={index}
          className={mergeClassNames(
            'w-2.5 rounded-full transition-colors duration-150',
            lit ? 'bg-brand-primary' : 'bg-muted-foreground/30',
          )}
          style={{ height: `${barHeight(level, weight)}px` }}
        />
      ))}
    </div>
  );
}

function MicTile({ selected = false }: { selected?: boolean }) {
  return (
    <span
      className={mergeClassNames(
        'flex h-8 w-8 shrink-0 items-center justify-center rounded-lg',
        selected ? 'bg-brand-primary text-white' : 'bg-muted text-muted-foreground',
      )}
    >
      <Mic className="h-4 w-4" aria-hidden />
    </span>
  );
}

export interface SetupTestPanelProps {
  stage: SetupStage;
  level: number;
  hotkeyPressed: boolean;
  hotkeyText: string;
  languages: string[];
  devices: AudioInput[];
  selectedDeviceId: string;
  deviceListOpen: boolean;
  submitting: boolean;
  onMicrophoneConfirmed: () => void;
  onToggleDeviceList: () => void;
  onCloseDeviceList: () => void;
  onChooseDevice: (deviceId: string) => void;
  onHotkeyConfirmed: () => void;
  onHotkeyRejected: () => void;
  onChangeLanguages: () => void;
  onContinue: () => void;
}

export function SetupTestPanel(props: SetupTestPanelProps) {
  const { t } = useTranslation('onboarding');
  return (
    <div className="w-full max-w-lg rounded-2xl bg-card p-8 text-card-foreground shadow-lg">
      {props.stage === 'microphone' && <MicrophoneStage {...props} />}
      {props.stage === 'hotkey' && (
        <>
          <h2 className="text-center text-lg font-semibold">{t('setup.hotkey.question')}</h2>
          <div className="mt-6 flex justify-center rounded-xl bg-muted p-8">
            <div
              data-testid="hotkey-tile"
              data-pressed={props.hotkeyPressed}
              className={mergeClassNames(
                'flex h-16 w-16 flex-col items-center justify-center gap-1 rounded-xl text-xs shadow-sm transition-colors',
                props.hotkeyPressed ? 'bg-brand-primary text-white' : 'bg-white text-neutral-900',
              )}
            >
              <span>{props.hotkeyText}</span>
              <Globe className="h-4 w-4" aria-hidden />
            </div>
          </div>
          <div className="mt-6 flex justify-end gap-3">
            <Button variant="secondary" onClick={props.onHotkeyRejected}>
              {t('setup.hotkey.changeShortcut')}
            </Button>
            <Button onClick={props.onHotkeyConfirmed}>{t('common.yes')}</Button>
          </div>
        </>
      )}
      {props.stage === 'language' && (
        <>
          <h2 className="text-center text-lg font-semibold">{t('setup.language.yourSelection')}</h2>
          <div className="mt-6 flex flex-wrap items-center gap-2 rounded-xl bg-muted p-4">
            {props.languages.map((code) => (
              <LanguageChip key={code} code={code} />
            ))}
            <button
              type="button"
              aria-label={t('setup.language.changeLanguages')}
              onClick={props.onChangeLanguages}
              className="flex h-8 w-8 cursor-pointer items-center justify-center rounded-full border border-border bg-background hover:bg-muted"
            >
              <Plus className="h-4 w-4" aria-hidden />
            </button>
          </div>
          <div className="mt-6 flex justify-end gap-3">
            <Button variant="secondary" onClick={props.onChangeLanguages}>
              {t('setup.language.changeLanguages')}
            </Button>
            <Button disabled={props.submitting} onClick={props.onContinue}>
              {props.submitting ? t('common.saving') : t('common.continue')}
            </Button>
          </div>
        </>
      )}
    </div>
  );
}

function LanguageChip({ code }: { code: string }) {
  const language = DICTATION_LANGUAGES.find((entry) => entry.code === code);
  return (
    <span data-language-chip={code} className="inline-flex items-center gap-2 rounded-full bg-background px-3 py-1.5 text-sm font-medium">
      {language && <img src={flagImagePath(language.flag)} alt="" className="w-5 rounded-sm" />}
      {language?.name ?? code}
    </span>
  );
}

function MicrophoneStage(props: SetupTestPanelProps) {
  const { t } = useTranslation('onboarding');
  const { devices, selectedDeviceId, deviceListOpen, onCloseDeviceList } = props;
  const area = useRef<HTMLDivElement>(null);
  const selected = devices.find((device) => device.deviceId === selectedDeviceId);

  // While the list is open, a press anywhere outside the device area closes it.
  useEffect(() => {
    if (!deviceListOpen) return;
    const pressed = (event: MouseEvent) => {
      if (!area.current?.contains(event.target as Node)) onCloseDeviceList();
    };
    document.addEventListener('mousedown', pressed);
    return () => document.removeEventListener('mousedown', pressed);
  }, [deviceListOpen, onCloseDeviceList]);

  return (
    <>
      <h2 className="text-center text-lg font-semibold">{t('setup.microphone.question')}</h2>
      <div className="mt-6 rounded-xl bg-muted p-4">
        <MicLevelBars level={props.level} />
      </div>
      <div className="mt-6 text-sm font-medium">{t('setup.microphone.label')}</div>
      <div ref={area} className="mt-2">
        <button
          type="button"
          data-testid="device-button"
          aria-expanded={deviceListOpen}
          onClick={props.onToggleDeviceList}
          className={mergeClassNames(
            'flex w-full cursor-pointer items-center gap-3 rounded-xl border border-border bg-background p-3 text-left',
            deviceListOpen && 'ring-2 ring-brand-primary',
          )}
        >
          <MicTile />
          <span className="min-w-0 flex-1">
            <span className="block truncate text-sm font-medium">
              {selected ? inputLabel(selected) : t('setup.microphone.defaultMic')}
            </span>
            <span className="block text-xs text-muted-foreground">
              {t('setup.microphone.available', { count: devices.length })}
            </span>
          </span>
          <ChevronDown className={mergeClassNames('h-4 w-4 transition-transform', deviceListOpen && 'rotate-180')} aria-hidden />
        </button>
        {deviceListOpen && devices.length > 0 && (
          <ul data-testid="device-list" className="mt-2 rounded-xl border border-border bg-background p-1">
            {devices.map((device) => {
              const chosen = device.deviceId === selectedDeviceId;
              return (
                <li key={device.deviceId}>
                  <button
                    type="button"
                    onClick={() => props.onChooseDevice(device.deviceId)}
                    className="flex w-full cursor-pointer items-center gap-3 rounded-lg p-2 text-left text-sm hover:bg-muted"
                  >
                    <MicTile selected={chosen} />
                    <span className="flex-1 truncate">{inputLabel(device)}</span>
                    {chosen && <Check className="h-4 w-4 text-brand-primary" aria-hidden />}
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </div>
      <div className="mt-6 flex justify-end">
        <Button onClick={props.onMicrophoneConfirmed}>{t('setup.microphone.yesContinue')}</Button>
      </div>
    </>
  );
}
