import { MoreHorizontal } from 'lucide-react';
import type { ReactNode } from 'react';
import { mergeClassNames } from '../../lib/mergeClassNames';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from './DropdownMenu';

export interface Action {
  label: string;
  icon?: ReactNode;
  onClick: () => void;
  variant?: 'default' | 'destructive';
}

export interface ActionsMenuProps {
  actions: Action[];
  align?: 'start' | 'center' | 'end';
  className?: string;
}

// Ordinary actions first, then the destructive ones, a separator between only when both are there.
export function ActionsMenu({ actions, align = 'end', className }: ActionsMenuProps) {
  const plain = actions.filter((action) => action.variant !== 'destructive');
  const destructive = actions.filter((action) => action.variant === 'destructive');
  const entry = (action: Action) => (
    <DropdownMenuItem
      key={action.label}
      onClick={action.onClick}
      className={mergeClassNames('gap-2', action.variant === 'destructive' && 'text-destructive focus:text-destructive')}
    >
      {action.icon && <span className="flex h-4 w-4 items-center [&>svg]:h-4 [&>svg]:w-4">{action.icon}</span>}
      {action.label}
    </DropdownMenuItem>
  );
  return (
    <DropdownMenu>
      <DropdownMenuTrigger
        className={mergeClassNames(
          'cursor-pointer rounded-lg p-2 text-muted-foreground transition-colors hover:bg-muted hover:text-foreground',
          className,
        )}
      >
        <MoreHorizontal className="h-4 w-4" aria-hidden="true" />
      </DropdownMenuTrigger>
      <DropdownMenuContent align={align}>
        {plain.map(entry)}
        {plain.length > 0 && destructive.length > 0 && <DropdownMenuSeparator />}
        {destructive.map(entry)}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
