// The tutorial step's right column: the three tabs, the imitation of the active one, and below it the
// Next or Continue button or the status pill.
import { Mic, Send, User } from 'lucide-react';
import { useEffect, useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/ui/Button';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { isTabUnlocked, nextTab, type TutorialTabName } from './tutorial';
import { ChatMark, MailMark, NotesAppMark, NotesPageMark } from './TutorialMarks';

export function TutorialTab({
  active,
  completed,
  disabled,
  icon,
  label,
  onClick,
}: {
  active: boolean;
  completed: boolean;
  disabled: boolean;
  icon: ReactNode;
  label: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      disabled={disabled}
      aria-selected={active}
      data-completed={completed}
      onClick={onClick}
      className={mergeClassNames(
        'flex items-center gap-2 border-b-2 px-1 pb-2 text-sm font-medium',
        active ? 'border-foreground text-foreground' : 'border-transparent',
        !active && (completed ? 'text-foreground' : 'text-muted-foreground'),
        disabled ? 'cursor-not-allowed opacity-50' : 'cursor-pointer',
      )}
    >
      {icon}
      {label}
    </button>
  );
}

export interface MockProps {
  text: string;
  onChange: (text: string) => void;
  hotkey: string;
  recording: boolean;
  onFocus: () => void;
  onBlur: () => void;
  initialFocus: boolean;
}

// Focuses the field once when the imitation is first shown; the focus handler reports it.
function useInitialFocus<T extends HTMLElement>(initialFocus: boolean) {
  const field = useRef<T>(null);
  useEffect(() => {
    if (initialFocus) field.current?.focus();
  }, [initialFocus]);
  return field;
}

const recordingRing = (recording: boolean) => (recording ? 'ring-2 ring-brand-primary' : '');

export function TutorialChatMock({ text, onChange, hotkey, recording, onFocus, onBlur, initialFocus }: MockProps) {
  const { t } = useTranslation('onboarding');
  const field = useInitialFocus<HTMLInputElement>(initialFocus);
  return (
    <div className="flex h-80 flex-col">
      <div className="flex items-center gap-2 bg-[#4A154B] px-4 py-2 text-sm font-semibold text-white">
        <ChatMark size={16} />
        {t('tutorials.slack.title')}
      </div>
      <div className="flex flex-1 flex-col gap-4 p-4">
        <div className="flex gap-3">
          <span className="flex h-9 w-9 items-center justify-center rounded-lg bg-amber-400 text-white">
            <User className="h-5 w-5" aria-hidden />
          </span>
          <div>
            <div className="text-sm">
              <span className="font-semibold">{t('tutorials.slack.senderName')}</span>{' '}
              <span className="text-xs text-muted-foreground">{t('tutorials.slack.senderTime')}</span>
            </div>
            <p className="text-sm text-muted-foreground">{t('tutorials.slack.message')}</p>
          </div>
        </div>
        <p className="text-sm">
          {t('tutorials.slack.trySaying')} <span className="text-brand-primary">{t('tutorials.slack.suggestedReply')}</span>
        </p>
      </div>
      <div className="flex items-center gap-2 border-t border-border p-3">
        {recording && <span className="h-2 w-2 animate-pulse rounded-full bg-red-500" />}
        <input
          ref={field}
          data-tutorial-field="message"
          value={text}
          onChange={(event) => onChange(event.target.value)}
          onFocus={onFocus}
          onBlur={onBlur}
          placeholder={t('tutorials.slack.placeholder', { hotkey })}
          className={mergeClassNames('flex-1 rounded-md border border-input bg-background px-3 py-2 text-sm outline-none', recordingRing(recording))}
        />
        <button type="button" aria-label="Send" className="rounded-md p-2 text-muted-foreground">
          <Send className="h-4 w-4" aria-hidden />
        </button>
      </div>
    </div>
  );
}

// The multi-line field of the e-mail and notes imitations, with the recording bar at its left.
function PracticeArea({
  tab,
  text,
  onChange,
  recording,
  onFocus,
  onBlur,
  initialFocus,
  placeholder,
  className,
}: Omit<MockProps, 'hotkey'> & { tab: TutorialTabName; placeholder: string; className?: string }) {
  const field = useInitialFocus<HTMLTextAreaElement>(initialFocus);
  return (
    <div className="relative flex flex-1">
      {recording && <span className="absolute top-0 bottom-0 -left-2 w-1 animate-pulse rounded-full bg-brand-primary" />}
      <textarea
        ref={field}
        data-tutorial-field={tab}
        value={text}
        onChange={(event) => onChange(event.target.value)}
        onFocus={onFocus}
        onBlur={onBlur}
        placeholder={placeholder}
        className={mergeClassNames(
          'flex-1 resize-none rounded-md p-2 text-sm whitespace-pre-wrap outline-none placeholder:text-brand-primary/70',
          recordingRing(recording),
          className,
        )}
      />
    </div>
  );
}

export function TutorialEmailMock({ firstName, hotkey, ...rest }: MockProps & { firstName: string }) {
  const { t } = useTranslation('onboarding');
  return (
    <div className="flex h-80 flex-col">
      <div className="flex items-center gap-2 border-b border-border px-4 py-2 text-sm font-semibold">
        <MailMark size={18} className="text-[#EA4335]" />
        {t('tutorials.gmail.title')}
      </div>
      <div className="flex flex-1 flex-col gap-2 p-4">
        <div className="text-sm">
          <span className="text-muted-foreground">{t('tutorials.gmail.subjectLabel')}</span> {t('tutorials.gmail.subjectValue')}
        </div>
        <PracticeArea tab="email" {...rest} placeholder={t('tutorials.gmail.placeholder', { name: firstName })} className="bg-transparent" />
        <p className="text-xs text-muted-foreground/60">{t('tutorials.gmail.hint', { hotkey })}</p>
      </div>
    </div>
  );
}

export function TutorialNoteMock({ isMac, hotkey: _hotkey, ...rest }: MockProps & { isMac: boolean }) {
  const { t } = useTranslation('onboarding');
  return (
    <div className="flex h-80 flex-col">
      <div className="flex items-center gap-2 border-b border-border px-4 py-2 text-sm font-semibold">
        {isMac ? <NotesAppMark size={20} /> : <NotesPageMark size={20} className="text-muted-foreground" />}
        {isMac ? 'Notes' : t('tutorials.notion.title')}
      </div>
      <div className="flex flex-1 flex-col gap-1 p-4">
        <h3 className="text-2xl font-bold">{t('tutorials.notion.pageTitle')}</h3>
        <p className="text-sm text-muted-foreground">{t('tutorials.notion.pageSubtitle')}</p>
        <PracticeArea tab="note" {...rest} placeholder={t('tutorials.notion.placeholder')} className="mt-2 bg-muted/30" />
      </div>
    </div>
  );
}

export interface TutorialPanelProps {
  activeTab: TutorialTabName;
  completedTabs: TutorialTabName[];
  hotkey: string;
  isMac: boolean;
  texts: Record<TutorialTabName, string>;
  firstName: string;
  onTextChange: (tab: TutorialTabName, text: string) => void;
  onTabChange: (tab: TutorialTabName) => void;
  onNextTab: () => void;
  onContinue: () => void;
  isRecording: boolean;
  focusedField: TutorialTabName | null;
  onFocusChange: (tab: TutorialTabName | null) => void;
}

export function TutorialPanel(props: TutorialPanelProps) {
  const { t } = useTranslation('onboarding');
  const { activeTab, completedTabs, focusedField, hotkey } = props;
  // Each imitation takes the focus by itself only the first time it is shown.
  const shown = useRef(new Set<TutorialTabName>());
  const initialFocus = !shown.current.has(activeTab);
  useEffect(() => {
    shown.current.add(activeTab);
  }, [activeTab]);

  const mock: MockProps = {
    text: props.texts[activeTab],
    onChange: (text) => props.onTextChange(activeTab, text),
    hotkey,
    recording: props.isRecording && focusedField === activeTab,
    onFocus: () => props.onFocusChange(activeTab),
    onBlur: () => props.onFocusChange(null),
    initialFocus,
  };
  const activeComplete = completedTabs.includes(activeTab);
  const tabs = [
    { tab: 'message' as const, icon: <ChatMark />, label: t('tutorials.tabs.message') },
    { tab: 'email' as const, icon: <MailMark className="text-[#EA4335]" />, label: t('tutorials.tabs.email') },
    { tab: 'note' as const, icon: props.isMac ? <NotesAppMark /> : <NotesPageMark />, label: t('tutorials.tabs.note') },
  ];

  let below: ReactNode;
  if (activeComplete && nextTab(activeTab)) {
    below = <Button onClick={props.onNextTab}>{t('common.next')}</Button>;
  } else if (activeComplete) {
    below = <Button onClick={props.onContinue}>{t('common.continue')}</Button>;
  } else {
    const recording = props.isRecording && focusedField !== null;
    below = (
      <span
        data-testid="tutorial-status"
        className={mergeClassNames(
          'inline-flex items-center gap-2 rounded-full px-4 py-2 text-sm',
          recording ? 'animate-pulse bg-brand-primary text-white' : 'bg-muted text-muted-foreground',
        )}
      >
        {recording && <Mic className="h-4 w-4" aria-hidden />}
        {recording
          ? t('tutorials.hints.recording')
          : focusedField
            ? t('tutorials.hints.pressAndSpeak', { hotkey })
            : t('tutorials.hints.clickFirst')}
      </span>
    );
  }

  return (
    <div className="flex w-full max-w-lg flex-col items-center gap-4">
      <div role="tablist" className="flex gap-6 self-start">
        {tabs.map(({ tab, icon, label }) => (
          <TutorialTab
            key={tab}
            active={tab === activeTab}
            completed={completedTabs.includes(tab)}
            disabled={!isTabUnlocked(tab, completedTabs)}
            icon={icon}
            label={label}
            onClick={() => props.onTabChange(tab)}
          />
        ))}
      </div>
      <div className="w-full overflow-hidden rounded-2xl bg-card text-card-foreground shadow-lg">
        {activeTab === 'message' && <TutorialChatMock key="message" {...mock} />}
        {activeTab === 'email' && <TutorialEmailMock key="email" {...mock} firstName={props.firstName} />}
        {activeTab === 'note' && <TutorialNoteMock key="note" {...mock} isMac={props.isMac} />}
      </div>
      {below}
    </div>
  );
}
