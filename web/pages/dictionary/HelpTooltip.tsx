import { Info } from 'lucide-react';

// An info icon with a small panel above it while the pointer rests on the icon.
export function HelpTooltip({ text }: { text: string }) {
  return (
    <span className="group relative inline-flex">
      <Info className="h-4 w-4 cursor-help text-muted-foreground" aria-hidden="true" data-slot="help-icon" />
      <span
        role="tooltip"
        className="pointer-events-none invisible absolute bottom-full left-1/2 z-50 mb-2 w-64 -translate-x-1/2 rounded-lg bg-popover px-3 py-2 text-xs text-popover-foreground shadow-lg group-hover:visible"
      >
        {text}
        <span className="absolute top-full left-1/2 -translate-x-1/2 border-4 border-transparent border-t-popover" />
      </span>
    </span>
  );
}
