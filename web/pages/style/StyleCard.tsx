import { Check } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { mergeClassNames } from '../../lib/mergeClassNames';
import type { StyleCategory, WritingStyle } from './writingStyles';

const AVATAR_COLOURS: Record<WritingStyle, string> = {
  formal: 'oklch(82.7% .119 306.383)',
  casual: 'oklch(71.8% .202 349.761)',
  very_casual: 'oklch(77.7% .152 181.912)',
  excited: 'oklch(55.8% .288 302.321)',
};

const WINDOW_DOTS = ['oklch(70.4% .191 22.216)', 'oklch(85.2% .199 91.936)', 'oklch(79.2% .209 151.711)'];

interface EmailExample {
  salutation: string;
  body: string;
  closing: string;
  signature: string;
}

function Avatar({ style, className }: { style: WritingStyle; className?: string }) {
  return (
    <span
      data-slot="avatar"
      className={mergeClassNames('flex h-8 w-8 shrink-0 items-center justify-center text-sm font-semibold text-white', className)}
      style={{ backgroundColor: AVATAR_COLOURS[style] }}
    >
      J
    </span>
  );
}

// A sample message written in the style, shaped like what the category's applications show.
function StylePreview({ styleId, category }: { styleId: WritingStyle; category: StyleCategory }) {
  const { t } = useTranslation('style');
  if (category === 'email') {
    const mail = t(`examples.email.${styleId}`, { returnObjects: true }) as EmailExample;
    return (
      <div data-slot="preview" className="flex flex-1 flex-col">
        <div className="flex items-center gap-1.5">
          {WINDOW_DOTS.map((colour) => (
            <span key={colour} className="h-2 w-2 rounded-full" style={{ backgroundColor: colour }} />
          ))}
          <span className="ml-2 text-xs text-muted-foreground">{t('preview.emailTo')}</span>
        </div>
        <div className="mt-2 text-sm">
          <p>{mail.salutation}</p>
          <p className="mt-2">{mail.body}</p>
          <p className="mt-2">{mail.closing}</p>
          <p>{mail.signature}</p>
        </div>
      </div>
    );
  }
  if (category === 'work') {
    return (
      <div data-slot="preview" className="flex flex-1 flex-col">
        <div className="flex items-center gap-2">
          <Avatar style={styleId} className="rounded-md" />
          <span className="text-sm font-medium">{t('preview.senderName')}</span>
          <span className="ml-2 text-xs text-muted-foreground">{t('preview.senderTime')}</span>
        </div>
        <p className="mt-2 text-sm">{t(`examples.work.${styleId}`)}</p>
      </div>
    );
  }
  if (category === 'personal') {
    return (
      <div data-slot="preview" className="flex flex-1 flex-col items-end">
        <p className="max-w-[90%] rounded-2xl rounded-br-sm bg-muted px-3 py-2 text-sm">
          {t(`examples.personal.${styleId}`)}
        </p>
        <Avatar style={styleId} className="mt-2 rounded-full" />
      </div>
    );
  }
  return (
    <div data-slot="preview" className="flex-1">
      <p className="text-sm">{t(`examples.${category}.${styleId}`)}</p>
    </div>
  );
}

export interface StyleCardProps {
  styleId: WritingStyle;
  category: StyleCategory;
  isSelected: boolean;
  onSelect: () => void;
}

// One writing style as a pressable card: its name, what it does to the text, and a sample of it.
export function StyleCard({ styleId, category, isSelected, onSelect }: StyleCardProps) {
  const { t } = useTranslation('style');
  return (
    <button
      type="button"
      data-style={styleId}
      aria-pressed={isSelected}
      onClick={onSelect}
      className={mergeClassNames(
        'flex min-h-[200px] cursor-pointer flex-col rounded-xl border p-4 text-left transition-colors',
        isSelected ? 'border-brand-primary bg-brand-primary/5' : 'border-border bg-card hover:border-brand-primary/50',
      )}
    >
      <div className="flex w-full items-start justify-between gap-2">
        <div>
          <p data-slot="style-title" className={mergeClassNames('font-heading text-lg', styleId === 'very_casual' && 'lowercase')}>
            {t(`styles.${styleId}.title`)}
          </p>
          <p className="text-xs text-muted-foreground">{t(`styles.${styleId}.subtitle`)}</p>
        </div>
        {isSelected && (
          <span data-slot="selected-badge" className="flex h-5 w-5 items-center justify-center rounded-full bg-brand-primary">
            <Check className="h-3 w-3 text-white" aria-hidden="true" />
          </span>
        )}
      </div>
      <div className="my-3 h-px w-full bg-border" />
      <StylePreview styleId={styleId} category={category} />
    </button>
  );
}
