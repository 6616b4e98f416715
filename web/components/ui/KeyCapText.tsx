import { Trans } from 'react-i18next';

export interface KeyCapTextProps {
  // "namespace:key" or a key of the common namespace.
  i18nKey: string;
  values?: Record<string, string | number>;
  className?: string;
}

// A translated text whose <kbd> tags show as key caps. The translation library fills the values in
// after it has split the text into tags, so a value holding markup shows as written and never
// becomes an element (the tests hold it to that).
export function KeyCapText({ i18nKey, values, className }: KeyCapTextProps) {
  return (
    <span className={className}>
      <Trans
        i18nKey={i18nKey}
        values={values}
        components={{
          kbd: (
            <kbd className="mx-0.5 inline-flex min-w-6 items-center justify-center rounded-md border border-border bg-muted px-1.5 py-0.5 font-mono text-xs font-medium text-foreground shadow-[0_1px_0_var(--border)]" />
          ),
        }}
      />
    </span>
  );
}
