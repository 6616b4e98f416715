import { BookPlus } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { LearnedWord } from '../../lib/overlayContract';
import { NotificationPill } from './NotificationPill';

export function AutoLearnPill({ word }: { word: LearnedWord }) {
  const { t } = useTranslation('dictionary');
  return (
    <NotificationPill testId="auto-learn-pill" icon={<BookPlus className="h-4 w-4 text-brand-primary" />}>
      <span className="text-xs">
        {t('autoLearn.learned')}{' '}
        <s className="opacity-60">{word.original}</s>
        {' → '}
        <span className="font-medium">{word.corrected}</span>
      </span>
    </NotificationPill>
  );
}
