// Placeholder rows while the history loads.
export function HistorySkeleton({ rows = 8 }: { rows?: number }) {
  return (
    <div data-history-skeleton aria-hidden className="space-y-3 px-3 py-2">
      {Array.from({ length: rows }, (_, row) => (
        <div key={row} data-skeleton-row className="animate-pulse space-y-2">
          <div className="h-3 w-24 rounded bg-muted" />
          <div className="h-4 w-full rounded bg-muted/70" />
        </div>
      ))}
    </div>
  );
}
