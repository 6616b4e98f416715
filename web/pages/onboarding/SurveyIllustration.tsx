import { Briefcase, Hand, Keyboard } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { SurveyQuestion } from './survey';

const pictures = {
  discovery: { Icon: Hand, key: 'survey.discovery.illustration' },
  profession: { Icon: Briefcase, key: 'survey.profession.illustration' },
  typing: { Icon: Keyboard, key: 'survey.typing.illustration' },
} as const;

export function SurveyIllustration({ question }: { question: SurveyQuestion }) {
  const { t } = useTranslation('onboarding');
  const { Icon, key } = pictures[question];
  return (
    <div className="flex flex-col items-center gap-4 text-center text-muted-foreground">
      <Icon className="h-16 w-16 text-brand-primary" aria-hidden />
      <p className="text-2xl font-semibold">{t(key)}</p>
    </div>
  );
}
