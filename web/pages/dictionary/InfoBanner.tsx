import { ArrowRight, Plus, X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/ui/Button';

export interface InfoBannerExample {
  from: string;
  to: string;
}

// An information card tinted with the brand colour: title, description, optional example pairs shown
// as two chips with an arrow between, an optional button and an optional dismiss cross.
export function InfoBanner({
  title,
  description,
  examples,
  buttonLabel,
  onButtonClick,
  onDismiss,
}: {
  title: string;
  description: string;
  examples?: InfoBannerExample[];
  buttonLabel?: string;
  onButtonClick?: () => void;
  onDismiss?: () => void;
}) {
  const { t } = useTranslation('common');
  return (
    <section
      data-slot="info-banner"
      className="relative rounded-xl border border-brand-primary/20 bg-brand-primary/10 p-5 text-foreground"
    >
      {onDismiss && (
        <button
          type="button"
          onClick={onDismiss}
          className="absolute top-3 right-3 cursor-pointer text-muted-foreground hover:text-foreground"
        >
          <X className="h-4 w-4" aria-hidden="true" />
          <span className="sr-only">{t('buttons.close')}</span>
        </button>
      )}
      <h2 className="pr-6 text-base font-semibold">{title}</h2>
      <p className="mt-1 text-sm text-muted-foreground">{description}</p>
      {examples && examples.length > 0 && (
        <ul className="mt-3 flex flex-col gap-2">
          {examples.map((example, index) => (
            <li key={index} className="flex items-center gap-2 text-sm">
              <span className="rounded-full bg-background px-3 py-1">{example.from}</span>
              <ArrowRight className="h-4 w-4 text-muted-foreground" aria-label="→" />
              <span className="rounded-full bg-background px-3 py-1 font-medium">{example.to}</span>
            </li>
          ))}
        </ul>
      )}
      {buttonLabel && onButtonClick && (
        <Button size="sm" className="mt-4" icon={<Plus className="h-4 w-4" aria-hidden="true" />} onClick={onButtonClick}>
          {buttonLabel}
        </Button>
      )}
    </section>
  );
}
