// Small marks of our own drawing for the tutorial's imitated applications.
const box = (size: number) => ({ width: size, height: size, viewBox: '0 0 24 24', 'aria-hidden': true });

// Four rounded bars crossing as a hash.
export function ChatMark({ size = 14, className }: { size?: number; className?: string }) {
  return (
    <svg {...box(size)} className={className} fill="currentColor">
      <rect x="7" y="2" width="3.5" height="20" rx="1.75" />
      <rect x="13.5" y="2" width="3.5" height="20" rx="1.75" />
      <rect x="2" y="7" width="20" height="3.5" rx="1.75" />
      <rect x="2" y="13.5" width="20" height="3.5" rx="1.75" />
    </svg>
  );
}

// An envelope whose flap draws an M.
export function MailMark({ size = 14, className }: { size?: number; className?: string }) {
  return (
    <svg {...box(size)} className={className} fill="none" stroke="currentColor" strokeWidth="2.5" strokeLinejoin="round">
      <rect x="2.5" y="5" width="19" height="14" rx="2" />
      <path d="M3 6l9 7 9-7" />
    </svg>
  );
}

// A page with a bold N.
export function NotesPageMark({ size = 14, className }: { size?: number; className?: string }) {
  return (
    <svg {...box(size)} className={className} fill="none" stroke="currentColor" strokeWidth="2">
      <rect x="3" y="3" width="18" height="18" rx="3" />
      <path d="M8.5 16.5v-9l7 9v-9" strokeWidth="2.2" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

// A yellow rounded square with a lined white sheet.
export function NotesAppMark({ size = 14 }: { size?: number }) {
  return (
    <svg {...box(size)}>
      <rect x="1" y="1" width="22" height="22" rx="5" fill="#FACC15" />
      <rect x="5" y="6" width="14" height="13" rx="1.5" fill="#fff" />
      <path d="M7 10h10M7 13h10M7 16h7" stroke="#D4D4D8" strokeWidth="1.2" />
    </svg>
  );
}
