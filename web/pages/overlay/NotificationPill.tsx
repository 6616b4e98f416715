import type { ReactNode } from 'react';

// A short notice above the recording pill.
export function NotificationPill({ icon, children, testId }: { icon: ReactNode; children: ReactNode; testId?: string }) {
  return (
    <div
      data-testid={testId}
      className="animate-notice-in flex items-center gap-2 rounded-full bg-white/95 px-3 py-1.5 text-foreground shadow-md backdrop-blur-md dark:bg-zinc-800/95"
    >
      <span className="flex h-4 w-4 shrink-0 items-center justify-center">{icon}</span>
      {children}
    </div>
  );
}
