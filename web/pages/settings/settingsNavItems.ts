import { Bell, Code, FlaskConical, Languages, Settings, Shield, SlidersVertical, User, Users, type LucideIcon } from 'lucide-react';

export interface SettingsNavItem {
  id: string;
  route: string;
  icon: LucideIcon;
  // Keys in the settings namespace.
  labelKey: string;
  descriptionKey: string;
}

const item = (id: string, route: string, icon: LucideIcon): SettingsNavItem => ({
  id,
  route,
  icon,
  labelKey: `nav.${id}.label`,
  descriptionKey: `nav.${id}.description`,
});

// The overview's entries in order. Without a team, the Team entry leads to creating one.
export function settingsNavItems(hasTeam: boolean): SettingsNavItem[] {
  return [
    item('account', '/settings/account', User),
    item('team', hasTeam ? '/settings/team' : '/teams/create', Users),
    item('notifications', '/settings/notifications', Bell),
    item('general', '/settings/general', Settings),
    item('system', '/settings/system', SlidersVertical),
    item('languages', '/settings/languages', Languages),
    item('vibeCoding', '/settings/vibe-coding', Code),
    item('privacy', '/settings/privacy', Shield),
    item('experimental', '/settings/experimental', FlaskConical),
  ];
}
