export function LoadingScreen() {
  return (
    <div
      className="flex h-screen w-screen items-center justify-center bg-white dark:bg-neutral-900"
      data-testid="loading-screen"
    >
      <div className="h-10 w-10 animate-spin rounded-full border-4 border-primary border-t-transparent" />
    </div>
  );
}
