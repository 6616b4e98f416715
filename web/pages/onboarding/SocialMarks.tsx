// Small marks of the social networks for the survey's chips, drawn in the current text colour.
import { MoreHorizontal } from 'lucide-react';
import type { ReactNode } from 'react';
import type { SocialNetwork } from './survey';

function Mark({ children, label }: { children: ReactNode; label: string }) {
  return (
    <svg
      viewBox="0 0 24 24"
      width={16}
      height={16}
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden
      data-mark={label}
    >
      {children}
    </svg>
  );
}

const marks: Record<Exclude<SocialNetwork, 'other'>, ReactNode> = {
  tiktok: (
    <Mark label="tiktok">
      <path d="M14 3v11.5a3.5 3.5 0 1 1-3.5-3.5" />
      <path d="M14 3c.5 2.5 2.5 4.5 5 4.7" />
    </Mark>
  ),
  instagram: (
    <Mark label="instagram">
      <rect x="3" y="3" width="18" height="18" rx="5" />
      <circle cx="12" cy="12" r="4" />
      <circle cx="17.5" cy="6.5" r="0.6" fill="currentColor" />
    </Mark>
  ),
  xTwitter: (
    <Mark label="xTwitter">
      <path d="M4 4l16 16M20 4L4 20" />
    </Mark>
  ),
  discord: (
    <Mark label="discord">
      <path d="M7 6c3-1.3 7-1.3 10 0l2 4c.6 3 .3 5.6-.8 7.8-1.4.9-2.8 1.5-4.2 1.7l-1-1.8h-2l-1 1.8c-1.4-.2-2.8-.8-4.2-1.7C4.7 15.6 4.4 13 5 10z" />
      <circle cx="9.5" cy="12.5" r="1" fill="currentColor" />
      <circle cx="14.5" cy="12.5" r="1" fill="currentColor" />
    </Mark>
  ),
  facebook: (
    <Mark label="facebook">
      <circle cx="12" cy="12" r="9" />
      <path d="M13.5 21v-8h2.5M13.5 13h-2.5M13.5 21v-9.5a2.5 2.5 0 0 1 2.5-2.5h1" />
    </Mark>
  ),
  linkedin: (
    <Mark label="linkedin">
      <rect x="3" y="3" width="18" height="18" rx="3" />
      <path d="M8 10v7M8 7v.01M12 17v-4a2.5 2.5 0 0 1 5 0v4M12 10v7" />
    </Mark>
  ),
  reddit: (
    <Mark label="reddit">
      <ellipse cx="12" cy="14.5" rx="8" ry="5.5" />
      <path d="M12 9l1.5-5 4 1" />
      <circle cx="18.5" cy="5" r="1.2" />
      <path d="M9.5 17c1.5.8 3.5.8 5 0" />
    </Mark>
  ),
  threads: (
    <Mark label="threads">
      <path d="M17 8.5C16 5.5 13.5 4 11.8 4 7.5 4 5 7.3 5 12s2.5 8 6.8 8c3.5 0 6.2-2 6.2-5 0-2.7-2.3-4-5.2-4-2.2 0-3.8 1.2-3.8 2.8 0 1.5 1.3 2.4 2.8 2.4 2.5 0 3.6-2 3.4-6" />
    </Mark>
  ),
};

export function SocialMark({ network }: { network: SocialNetwork }) {
  if (network === 'other') return <MoreHorizontal className="h-4 w-4" aria-hidden />;
  return marks[network];
}
