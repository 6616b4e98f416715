// How a ranking entry and a position are shown: the tier labels and colours, the picture's address,
// and the word and speed figures.
import type { PositionTier } from '../../providers/CommunityProvider';

// Fixed English in every interface language.
export const TIER_LABELS: Record<number, string> = { 1: 'Platinum', 2: 'Gold', 3: 'Silver', 4: 'Bronze' };

export const TROPHY_FILES: Record<number, string> = {
  1: '/animations/trophy-platinum.json',
  2: '/animations/trophy-gold.json',
  3: '/animations/trophy-silver.json',
  4: '/animations/trophy-bronze.json',
};

// The trophy beside an entry on the page, by position.
export const PAGE_TROPHY_COLOURS: Record<number, string> = {
  1: 'oklch(70.7% 0.022 261.325)',
  2: 'oklch(82.8% 0.189 84.429)',
  3: 'oklch(70.4% 0.04 256.788)',
  4: 'oklch(75% 0.183 55.934)',
};

// The header badge's trophy, by tier; "numbered" takes the theme's primary colour.
export const BADGE_TROPHY_COLOURS: Record<PositionTier, string> = {
  platinum: 'oklch(70.7% 0.022 261.325)',
  gold: 'oklch(76.9% 0.188 70.08)',
  silver: 'oklch(70.7% 0.022 261.325)',
  bronze: 'oklch(64.6% 0.222 41.116)',
  numbered: 'var(--primary)',
};

// Pictures come only from the service itself: an absolute address of another origin is never
// loaded (the entry shows its icon), and a path is joined to the service's base address.
export function pictureAddress(image: string | undefined | null, apiBase: string): string | null {
  if (!image) return null;
  if (!image.startsWith('http')) return `${apiBase}${image}`;
  try {
    return new URL(image).origin === new URL(apiBase).origin ? image : null;
  } catch {
    return null;
  }
}

export const formatWords = (words: number, locale?: string) => `${words.toLocaleString(locale)} words`;
export const formatWpm = (wpm: number) => `${Math.round(wpm)} wpm`;
