import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { mergeClassNames } from '../../lib/mergeClassNames';

export interface SettingsCardProps {
  icon: LucideIcon;
  title: ReactNode;
  description: ReactNode;
  control: ReactNode;
  // A warning tint on the border, the icon and its square.
  warning?: boolean;
  children?: ReactNode;
  testId?: string;
}

// One setting: an icon on a tinted square, a title, a description and the control at the right.
export function SettingsCard({ icon: Icon, title, description, control, warning, children, testId }: SettingsCardProps) {
  return (
    <div
      data-testid={testId}
      data-warning={warning || undefined}
      className={mergeClassNames('rounded-xl border bg-card p-4', warning ? 'border-yellow-500' : 'border-border')}
    >
      <div className="flex items-center gap-4">
        <span
          className={mergeClassNames(
            'flex h-10 w-10 shrink-0 items-center justify-center rounded-lg',
            warning ? 'bg-yellow-500/15 text-yellow-600' : 'bg-primary/10 text-primary',
          )}
        >
          <Icon className="h-5 w-5" aria-hidden="true" />
        </span>
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-2 font-medium">{title}</div>
          <div className="text-sm text-muted-foreground">{description}</div>
        </div>
        <div className="flex shrink-0 items-center gap-2">{control}</div>
      </div>
      {children}
    </div>
  );
}

export function SettingsSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="space-y-3">
      <h2 className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">{title}</h2>
      {children}
    </section>
  );
}
