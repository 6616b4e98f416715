import { Check, ChevronDown } from 'lucide-react';
import { DropdownMenu as MenuPrimitive } from 'radix-ui';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { languageNames, supportedLanguages } from '../../i18n/languages';
import { flagImagePath } from '../../lib/flagImage';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { DropdownMenuContent, DropdownMenuItem } from '../ui/DropdownMenu';
import { useInterfaceLanguage } from './useInterfaceLanguage';

// Brazilian Portuguese is a supported interface language but is not offered here.
const offered = (['en', 'de', 'pt'] as const).filter((code) => (supportedLanguages as readonly string[]).includes(code));

function Flag({ code }: { code: (typeof offered)[number] }) {
  return <img src={flagImagePath(languageNames[code].flag)} alt="" width={20} height={15} className="h-[15px] w-5 rounded-sm object-cover" />;
}

// The interface language as a pill with a menu of the offered languages.
export function LanguagePicker() {
  const { t } = useTranslation('common');
  const { currentLanguage, changeLanguage } = useInterfaceLanguage();
  const [open, setOpen] = useState(false);
  const current = offered.find((code) => code === currentLanguage);
  const text = (group: 'codes' | 'languages', code: string) =>
    t(`languageSelector.${group}.${code}`, { defaultValue: code.toUpperCase() });

  const choose = (code: string) => {
    if (code !== currentLanguage) void changeLanguage(code);
    setOpen(false);
  };

  return (
    <MenuPrimitive.Root open={open} onOpenChange={setOpen} modal={false}>
      <MenuPrimitive.Trigger
        data-testid="language-picker"
        className="inline-flex cursor-pointer items-center gap-2 rounded-full border border-border bg-background px-3 py-1.5 text-sm font-medium hover:bg-muted"
      >
        {current && <Flag code={current} />}
        <span>{text('codes', currentLanguage)}</span>
        <ChevronDown className={mergeClassNames('h-4 w-4 transition-transform', open && 'rotate-180')} aria-hidden="true" />
      </MenuPrimitive.Trigger>
      <DropdownMenuContent align="end" className="min-w-[140px]">
        {offered.map((code) => (
          <DropdownMenuItem
            key={code}
            data-language={code}
            onSelect={() => choose(code)}
            className={mergeClassNames('gap-2', code === currentLanguage && 'bg-muted font-medium')}
          >
            <Flag code={code} />
            <span className="flex-1">{text('languages', code)}</span>
            {code === currentLanguage && <Check className="h-4 w-4" aria-hidden="true" />}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </MenuPrimitive.Root>
  );
}
