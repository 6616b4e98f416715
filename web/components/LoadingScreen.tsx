// Full-window spinner on the page background, shown by the gates until their inputs are known.
export function LoadingScreen() {
  return (
    <div className="flex h-screen w-screen items-center justify-center bg-background" data-testid="loading-screen">
      <div className="h-10 w-10 animate-spin rounded-full border-4 border-brand-primary border-t-transparent" />
    </div>
  );
}
