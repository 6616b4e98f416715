import { ArrowLeft, Award, Bell, Heart, Lightbulb, Lock, Sparkles, Tag, TrendingUp, Users, Volume2, type LucideIcon } from 'lucide-react';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { Spinner } from '../../components/ui/Spinner';
import { Switch } from '../../components/ui/Switch';
import { getNotificationsClient, type NotificationPreference } from '../../api/notifications';
import { useCommunity } from '../../providers/CommunityProvider';
import { useNotifications } from '../../providers/NotificationProvider';

type Section = 'milestones' | 'community' | 'team' | 'marketing';
type Channel = 'email' | 'in_app';

interface TypeRow {
  type: string;
  section: Section;
  icon: LucideIcon;
  emailOnly: boolean;
  // Shown only to community members.
  membersOnly: boolean;
}

const TYPES: TypeRow[] = [
  { type: 'word_milestone', section: 'milestones', icon: Award, emailOnly: false, membersOnly: false },
  { type: 'position_change', section: 'community', icon: TrendingUp, emailOnly: false, membersOnly: true },
  { type: 'like_received', section: 'community', icon: Heart, emailOnly: false, membersOnly: true },
  { type: 'team_join', section: 'team', icon: Users, emailOnly: false, membersOnly: false },
  { type: 'email_product_updates', section: 'marketing', icon: Bell, emailOnly: true, membersOnly: false },
  { type: 'email_tips', section: 'marketing', icon: Lightbulb, emailOnly: true, membersOnly: false },
  { type: 'email_promotions', section: 'marketing', icon: Tag, emailOnly: true, membersOnly: false },
  { type: 'email_community', section: 'marketing', icon: Sparkles, emailOnly: true, membersOnly: true },
];

const SECTIONS: Section[] = ['milestones', 'community', 'team', 'marketing'];

type PreferenceMap = Record<string, NotificationPreference>;

const toMap = (list: NotificationPreference[]): PreferenceMap => Object.fromEntries(list.map((p) => [p.type, p]));
// A type the service does not list counts as both channels on.
const shownValue = (map: PreferenceMap, type: string): NotificationPreference => map[type] ?? { type, email: true, in_app: true };

export function NotificationSettingsPage() {
  const { t } = useTranslation('settings');
  const { soundEnabled, setSoundEnabled } = useNotifications();
  const { isMember } = useCommunity();
  const [preferences, setPreferences] = useState<PreferenceMap | null>(null);

  useEffect(() => {
    let current = true;
    getNotificationsClient()
      .getPreferences()
      .then((answer) => current && setPreferences(toMap(answer.preferences ?? [])))
      .catch(() => current && setPreferences({}));
    return () => {
      current = false;
    };
  }, []);

  const toggle = useCallback(async (type: string, channel: Channel, on: boolean) => {
    setPreferences((map) => ({ ...(map ?? {}), [type]: { ...shownValue(map ?? {}, type), [channel]: on } }));
    try {
      await getNotificationsClient().updatePreferences([channel === 'email' ? { type, email: on } : { type, in_app: on }]);
    } catch {
      try {
        setPreferences(toMap((await getNotificationsClient().getPreferences()).preferences ?? []));
      } catch {
        // The switch keeps its new position.
      }
    }
  }, []);

  if (preferences === null) {
    return (
      <div data-page="NotificationSettingsPage" className="flex h-full items-center justify-center">
        <Spinner />
      </div>
    );
  }

  const visible = TYPES.filter((row) => isMember || !row.membersOnly);
  const channelLabel = { email: t('notifications.channels.email'), in_app: t('notifications.channels.inApp') };

  return (
    <div data-page="NotificationSettingsPage" className="mx-auto max-w-2xl space-y-6">
      <div className="flex items-start gap-3">
        <Link to="/settings" aria-label={t('title', 'Settings')} className="mt-1 rounded-md p-1 text-muted-foreground hover:bg-accent">
          <ArrowLeft className="h-5 w-5" />
        </Link>
        <div>
          <h1 className="text-2xl font-semibold">{t('notifications.title')}</h1>
          <p className="text-sm text-muted-foreground">{t('notifications.subtitle')}</p>
        </div>
      </div>

      <SettingsSection title={t('notifications.sections.sound')}>
        <Row icon={Volume2} label={t('notifications.sound.label')} description={t('notifications.sound.description')}>
          <Switch checked={soundEnabled} onCheckedChange={() => setSoundEnabled(!soundEnabled)} aria-label={t('notifications.sound.label')} />
        </Row>
      </SettingsSection>

      <SettingsSection title={t('notifications.sections.critical')}>
        <Row icon={Lock} label={t('notifications.critical.label')} description={t('notifications.critical.description')} />
      </SettingsSection>

      {SECTIONS.map((section) => {
        const rows = visible.filter((row) => row.section === section);
        if (rows.length === 0) return null;
        return (
          <SettingsSection key={section} title={t(`notifications.sections.${section}`)}>
            {rows.map((row) => {
              const value = shownValue(preferences, row.type);
              const label = t(`notifications.types.${row.type}.label`);
              const channels: Channel[] = row.emailOnly ? ['email'] : ['email', 'in_app'];
              return (
                <Row key={row.type} icon={row.icon} label={label} description={t(`notifications.types.${row.type}.description`)}>
                  <div className="flex items-center gap-4">
                    {channels.map((channel) => (
                      <label key={channel} className="flex flex-col items-center gap-1 text-xs text-muted-foreground">
                        {channelLabel[channel]}
                        <Switch
                          checked={value[channel]}
                          onCheckedChange={(on) => void toggle(row.type, channel, on)}
                          aria-label={`${channelLabel[channel]} - ${label}`}
                        />
                      </label>
                    ))}
                  </div>
                </Row>
              );
            })}
            {section === 'marketing' && <p className="px-4 pb-4 text-xs text-muted-foreground">{t('notifications.marketingFooter.text')}</p>}
          </SettingsSection>
        );
      })}
    </div>
  );
}

function SettingsSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="space-y-2">
      <h2 className="text-sm font-semibold uppercase tracking-wide text-muted-foreground">{title}</h2>
      <div className="divide-y divide-border rounded-xl border border-border bg-background">{children}</div>
    </section>
  );
}

function Row({ icon: Icon, label, description, children }: { icon: LucideIcon; label: string; description: string; children?: ReactNode }) {
  return (
    <div className="flex items-center gap-4 p-4">
      <Icon className="h-5 w-5 shrink-0 text-primary" aria-hidden="true" />
      <div className="min-w-0 flex-1">
        <p className="text-sm font-medium">{label}</p>
        <p className="text-xs text-muted-foreground">{description}</p>
      </div>
      {children}
    </div>
  );
}
