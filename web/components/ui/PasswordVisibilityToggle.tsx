import { Eye, EyeOff } from 'lucide-react';
import { mergeClassNames } from '../../lib/mergeClassNames';

// The eye button of a password field; it sits outside the keyboard tab order.
export function PasswordVisibilityToggle({
  shown,
  onToggle,
  className,
  iconClassName = 'h-4 w-4',
}: {
  shown: boolean;
  onToggle: () => void;
  className?: string;
  iconClassName?: string;
}) {
  const Icon = shown ? EyeOff : Eye;
  return (
    <button
      type="button"
      tabIndex={-1}
      aria-pressed={shown}
      onClick={onToggle}
      className={mergeClassNames('flex cursor-pointer items-center hover:text-foreground', className)}
    >
      <Icon className={iconClassName} aria-hidden="true" />
    </button>
  );
}
