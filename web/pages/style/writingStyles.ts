// The writing style chosen for each kind of application, kept in the local settings table as the
// bare style text under "style_" + category. The native transcription client reads the same key at
// each dictation and falls back to the same defaults.
import { getSetting, setSetting } from '../../lib/db';
import { appIconImages as images } from '../history/appIconImages';

// The categories our context capture gives the application in front; "other" also when none was captured.
export type StyleCategory = 'personal' | 'work' | 'email' | 'code' | 'other';

// In the order of the style cards.
export const WRITING_STYLES = ['formal', 'casual', 'very_casual', 'excited'] as const;
export type WritingStyle = (typeof WRITING_STYLES)[number];

export const DEFAULT_CATEGORY_STYLES: Readonly<Record<StyleCategory, WritingStyle>> = {
  personal: 'casual',
  work: 'formal',
  email: 'formal',
  code: 'casual',
  other: 'formal',
};

export interface StyleAppIcon {
  name: string;
  icon: string;
}

export interface StyleCategoryInfo {
  id: StyleCategory;
  labelKey: string;
  infoTitleKey: string;
  infoAvailabilityKey: string;
  availableStyles: readonly WritingStyle[];
  defaultStyle: WritingStyle;
  appIcons: readonly StyleAppIcon[];
}

function category(id: StyleCategory, appIcons: StyleAppIcon[]): StyleCategoryInfo {
  return {
    id,
    labelKey: `tabs.${id}`,
    infoTitleKey: `info.${id}.title`,
    infoAvailabilityKey: `info.${id}.availability`,
    availableStyles: WRITING_STYLES,
    defaultStyle: DEFAULT_CATEGORY_STYLES[id],
    appIcons,
  };
}

// The tabs of the style page, in order, each with the applications its info box shows.
export const STYLE_CATEGORIES: readonly StyleCategoryInfo[] = [
  category('personal', [
    { name: 'iMessage', icon: images.messages },
    { name: 'WhatsApp', icon: images.whatsapp },
    { name: 'Telegram', icon: images.telegram },
    { name: 'Signal', icon: images.signal },
  ]),
  category('work', [
    { name: 'Slack', icon: images.slack },
    { name: 'Teams', icon: images.microsoftTeams },
    { name: 'Discord', icon: images.discord },
  ]),
  category('email', [
    { name: 'Gmail', icon: images.gmail },
    { name: 'Outlook', icon: images.outlook },
    { name: 'Apple Mail', icon: images.appleMail },
  ]),
  category('code', [
    { name: 'VS Code', icon: images.visualStudioCode },
    { name: 'Cursor', icon: images.cursor },
    { name: 'Xcode', icon: images.xcode },
    { name: 'Terminal', icon: images.terminal },
  ]),
  category('other', [
    { name: 'Notes', icon: images.appleNotes },
    { name: 'ChatGPT', icon: images.chatgpt },
    { name: 'Notion', icon: images.notion },
  ]),
];

export function isWritingStyle(text: unknown): text is WritingStyle {
  return typeof text === 'string' && (WRITING_STYLES as readonly string[]).includes(text);
}

export function styleSettingKey(category: StyleCategory): string {
  return `style_${category}`;
}

// The stored style of the category, or its default when nothing, an empty text or an unknown text is
// stored; a failed read rejects as the bridge does.
export async function loadCategoryStyle(category: StyleCategory): Promise<WritingStyle> {
  const stored = await getSetting(styleSettingKey(category));
  return isWritingStyle(stored) ? stored : DEFAULT_CATEGORY_STYLES[category];
}

// Stores the bare style text, not JSON; a failed write rejects as the bridge does.
export function saveCategoryStyle(category: StyleCategory, style: WritingStyle): Promise<void> {
  return setSetting(styleSettingKey(category), style);
}
