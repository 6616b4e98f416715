// How the start-up splash looks at its first frame: shared by the application's splash
// (SplashScreen) and the one the built main page draws from its markup before its code runs
// (tools/splashFirst.ts), so that the one replaces the other without a change.
export const SPLASH_LAYER = 'fixed inset-0 z-[1000] flex flex-col items-center justify-center gap-6 bg-background';
export const SPLASH_MARK = 'animate-[splash-pulse_2s_ease-in-out_infinite]';
export const SPLASH_MARK_SIZE = 80;
// The line under the logo while the update check runs. The markup's splash holds its place, unseen,
// so the logo sits where the application's splash, which shows the line, draws it.
export const SPLASH_LINE = 'text-sm text-muted-foreground';
export const SPLASH_CHECKING_TEXT = 'Checking for updates...';
