import { Eye, EyeOff } from 'lucide-react';
import { useState } from 'react';
import { Input, type InputProps } from './Input';

// Starts hidden; the eye button sits outside the keyboard tab order.
export function PasswordInput(props: Omit<InputProps, 'type' | 'endIcon'>) {
  const [shown, setShown] = useState(false);
  return (
    <Input
      {...props}
      type={shown ? 'text' : 'password'}
      endIcon={
        <button
          type="button"
          tabIndex={-1}
          aria-pressed={shown}
          onClick={() => setShown((value) => !value)}
          className="flex cursor-pointer items-center hover:text-foreground"
        >
          {shown ? <EyeOff className="h-4 w-4" aria-hidden="true" /> : <Eye className="h-4 w-4" aria-hidden="true" />}
        </button>
      }
    />
  );
}
