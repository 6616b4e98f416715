import { useState } from 'react';
import { Input, type InputProps } from './Input';
import { PasswordVisibilityToggle } from './PasswordVisibilityToggle';

// Starts hidden.
export function PasswordInput(props: Omit<InputProps, 'type' | 'endIcon'>) {
  const [shown, setShown] = useState(false);
  return (
    <Input
      {...props}
      type={shown ? 'text' : 'password'}
      endIcon={<PasswordVisibilityToggle shown={shown} onToggle={() => setShown((value) => !value)} />}
    />
  );
}
