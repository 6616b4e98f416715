import { Lock } from 'lucide-react';

// A folder with a lock, a few bars and a tilted card: decoration only.
export function PrivacyIllustration() {
  return (
    <div className="relative h-36 w-48" aria-hidden>
      <div className="absolute -top-3 left-0 h-4 w-16 rounded-t-lg bg-orange-400" />
      <div className="absolute inset-0 rounded-2xl rounded-tl-none bg-orange-400 shadow-lg" />
      <div className="absolute top-8 -right-10 flex h-24 w-32 rotate-12 flex-col justify-center gap-2 rounded-xl bg-teal-500 px-4 shadow-lg">
        <span className="h-2 w-full rounded-full bg-white/50" />
        <span className="h-2 w-3/4 rounded-full bg-white/50" />
      </div>
      <div className="absolute bottom-4 left-4 flex items-end gap-1.5">
        <span className="w-2 rounded-full bg-white/70" style={{ height: 20 }} />
        <span className="w-2 rounded-full bg-white/70" style={{ height: 28 }} />
        <span className="w-2 rounded-full bg-white/70" style={{ height: 36 }} />
      </div>
      <div className="absolute -top-4 -right-4 flex h-11 w-11 items-center justify-center rounded-full bg-foreground text-background">
        <Lock className="h-5 w-5" />
      </div>
    </div>
  );
}
