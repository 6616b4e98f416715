import { BookOpen, CircleHelp, ExternalLink, Keyboard, MessageCircle, type LucideIcon } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { KeyCap } from '../../components/hotkey/KeyCap';
import { formatHotkey, getDefaultHotkeyConfig, loadHotkeyConfig } from '../../lib/appSettings';
import { SUPPORT_EMAIL } from '../../lib/appConstants';

const STEPS = [1, 2, 3, 4] as const;

// A fixed page: the recording hotkey is read once from the settings; nothing else loads. The mail
// link is an ordinary link, which the desktop hands to the user's mail program. The key caps stay
// as the keys are named, whatever the interface language.
export function HelpPage() {
  const { t } = useTranslation('help');
  const [hotkey, setHotkey] = useState(() => getDefaultHotkeyConfig().hotkey);

  useEffect(() => {
    let current = true;
    loadHotkeyConfig()
      .then((config) => current && setHotkey(config.hotkey))
      .catch(() => {});
    return () => {
      current = false;
    };
  }, []);

  return (
    <div data-page="HelpPage" className="space-y-6">
      <div className="flex items-center gap-3">
        <CircleHelp className="h-7 w-7 text-primary" aria-hidden="true" />
        <h1 className="text-2xl font-semibold">{t('title')}</h1>
      </div>

      <div className="grid gap-4 md:grid-cols-2">
        <HelpCard icon={BookOpen} title={t('gettingStarted.title')}>
          <ol className="space-y-2 text-sm">
            {STEPS.map((n) => (
              <li key={n} className="flex gap-2">
                <span className="font-semibold text-primary">{n}.</span>
                <span>{t(`gettingStarted.steps.${n}`)}</span>
              </li>
            ))}
          </ol>
        </HelpCard>

        <HelpCard icon={Keyboard} title={t('shortcuts.title')}>
          <dl className="space-y-2 text-sm">
            <ShortcutRow label={t('shortcuts.toggleRecording')} keys={formatHotkey(hotkey)} />
            <ShortcutRow label={t('shortcuts.cancelRecording')} keys="Escape" />
            {/* Settings open from the sidebar or the user menu; no key is bound to them. */}
            <ShortcutRow label={t('shortcuts.openSettings')} />
          </dl>
        </HelpCard>

        <HelpCard icon={MessageCircle} title={t('support.title')}>
          <p className="mb-3 text-sm text-muted-foreground">{t('support.description')}</p>
          <a href={`mailto:${SUPPORT_EMAIL}`} className="inline-flex items-center gap-1 text-sm font-medium text-primary hover:underline">
            {SUPPORT_EMAIL}
            <ExternalLink className="h-3.5 w-3.5" aria-hidden="true" />
          </a>
        </HelpCard>
      </div>

      <div className="rounded-xl bg-muted p-4 text-center text-muted-foreground">
        <p className="font-medium">{t('version.title')}</p>
        <p className="text-xs">{t('version.subtitle')}</p>
      </div>
    </div>
  );
}

function HelpCard({ icon: Icon, title, children }: { icon: LucideIcon; title: string; children: ReactNode }) {
  return (
    <section className="rounded-xl border border-border bg-background p-5">
      <div className="mb-3 flex items-center gap-2">
        <Icon className="h-5 w-5 text-primary" aria-hidden="true" />
        <h2 className="font-semibold">{title}</h2>
      </div>
      {children}
    </section>
  );
}

function ShortcutRow({ label, keys }: { label: string; keys?: string }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <dt>{label}</dt>
      <dd>
        {keys && (
          <KeyCap size="sm" className="font-mono">
            {keys}
          </KeyCap>
        )}
      </dd>
    </div>
  );
}
