import type { LucideIcon } from 'lucide-react';
import { useId } from 'react';
import { Switch } from '../../components/ui/Switch';
import { mergeClassNames } from '../../lib/mergeClassNames';

export interface SettingToggleRowProps {
  icon: LucideIcon;
  label: string;
  description: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}

// One switch of a settings card: icon, label, description, and the switch at the right.
export function SettingToggleRow({ icon: Icon, label, description, checked, onChange, disabled = false }: SettingToggleRowProps) {
  const labelId = useId();
  return (
    <div className={mergeClassNames('flex items-center gap-4 px-4 py-3', disabled && 'opacity-50')} data-setting-row={label}>
      <div className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-primary/10 text-primary">
        <Icon className="h-4 w-4" aria-hidden />
      </div>
      <div className="min-w-0 flex-1">
        <div id={labelId} className="text-sm font-medium">
          {label}
        </div>
        <div className="text-xs text-muted-foreground">{description}</div>
      </div>
      <Switch
        checked={checked}
        disabled={disabled}
        onCheckedChange={(next) => !disabled && onChange(next)}
        aria-label={label}
      />
    </div>
  );
}
