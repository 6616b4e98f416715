import { AlertCircle } from 'lucide-react';

// A failure shown on a team page, as text.
export function ErrorBox({ message, icon = false }: { message: string; icon?: boolean }) {
  return (
    <div role="alert" className="flex items-center gap-2 rounded-lg bg-destructive/10 px-4 py-3 text-sm text-destructive">
      {icon && <AlertCircle className="h-4 w-4 shrink-0" aria-hidden="true" />}
      <span>{message}</span>
    </div>
  );
}
