import { useId, useState, type InputHTMLAttributes, type ReactNode } from 'react';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { PasswordVisibilityToggle } from '../ui/PasswordVisibilityToggle';

export interface LabeledInputProps extends InputHTMLAttributes<HTMLInputElement> {
  label?: string;
  error?: string;
}

function Field({ label, error, className, id, toggle, ...rest }: LabeledInputProps & { toggle?: ReactNode }) {
  const generated = useId();
  const fieldId = id ?? generated;
  return (
    <div className="flex w-full flex-col gap-1.5">
      {label && (
        <label htmlFor={fieldId} className="block text-sm font-medium">
          {label}
        </label>
      )}
      <div className="relative">
        <input
          id={fieldId}
          aria-invalid={error ? true : undefined}
          className={mergeClassNames(
            'w-full rounded-[12px] border-none bg-background px-4 py-3 text-foreground',
            'placeholder:text-muted-foreground focus:outline-none focus:ring-2 focus:ring-brand-primary',
            'disabled:cursor-not-allowed disabled:opacity-50',
            toggle !== undefined && 'pr-12',
            error && 'ring-2 ring-destructive',
            className,
          )}
          {...rest}
        />
        {toggle}
      </div>
      {error && <p className="text-sm text-destructive">{error}</p>}
    </div>
  );
}

export function LabeledInput(props: LabeledInputProps) {
  return <Field {...props} />;
}

// Starts hidden.
export function LabeledPasswordInput(props: Omit<LabeledInputProps, 'type'>) {
  const [shown, setShown] = useState(false);
  return (
    <Field
      {...props}
      type={shown ? 'text' : 'password'}
      toggle={
        <PasswordVisibilityToggle
          shown={shown}
          onToggle={() => setShown((value) => !value)}
          className="absolute top-1/2 right-3 -translate-y-1/2 text-muted-foreground"
          iconClassName="h-5 w-5"
        />
      }
    />
  );
}
