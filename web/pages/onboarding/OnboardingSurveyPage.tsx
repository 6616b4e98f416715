import { Code, FileText, Mail, MessageCircle, MoreHorizontal, PenLine, Sparkles, StickyNote } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { OnboardingLayout } from '../../components/onboarding/OnboardingLayout';
import { Button } from '../../components/ui/Button';
import { useOnboardingContext } from '../../providers/OnboardingProvider';
import { SocialMark } from './SocialMarks';
import { SurveyChip } from './SurveyChip';
import { SurveyIllustration } from './SurveyIllustration';
import {
  buildSurveyRecord,
  discoverySources,
  emptyAnswers,
  isAnswered,
  pickSource,
  professionOptions,
  socialNetworks,
  toggleTypingApp,
  typingApps,
  type SurveyQuestion,
  type TypingApp,
} from './survey';

const typingIcons: Record<TypingApp, ReactNode> = {
  aiChat: <Sparkles className="h-4 w-4" aria-hidden />,
  messaging: <MessageCircle className="h-4 w-4" aria-hidden />,
  coding: <Code className="h-4 w-4" aria-hidden />,
  email: <Mail className="h-4 w-4" aria-hidden />,
  documents: <FileText className="h-4 w-4" aria-hidden />,
  notes: <StickyNote className="h-4 w-4" aria-hidden />,
  posts: <PenLine className="h-4 w-4" aria-hidden />,
  other: <MoreHorizontal className="h-4 w-4" aria-hidden />,
};

const order: SurveyQuestion[] = ['discovery', 'profession', 'typing'];

function DetailField({ value, onChange, placeholder }: { value: string; onChange: (text: string) => void; placeholder: string }) {
  return (
    <input
      autoFocus
      value={value}
      placeholder={placeholder}
      onChange={(event) => onChange(event.target.value)}
      className="mt-3 w-full rounded-xl border border-input bg-background px-4 py-2.5 text-sm outline-none focus:border-foreground"
    />
  );
}

export function OnboardingSurveyPage() {
  const { t } = useTranslation('onboarding');
  const navigate = useNavigate();
  const { saveSurvey } = useOnboardingContext();
  const [question, setQuestion] = useState<SurveyQuestion>('discovery');
  const [answers, setAnswers] = useState(emptyAnswers);
  const [saving, setSaving] = useState(false);
  const set = (patch: Partial<typeof answers>) => setAnswers((current) => ({ ...current, ...patch }));
  const position = order.indexOf(question);

  const next = async () => {
    if (question !== 'typing') return setQuestion(order[position + 1]);
    setSaving(true);
    await saveSurvey(buildSurveyRecord(answers));
    navigate('/onboarding/privacy');
    setSaving(false);
  };

  return (
    <OnboardingLayout
      step="sign-in"
      showBack={position > 0}
      onBack={() => setQuestion(order[position - 1])}
      rightContent={<SurveyIllustration question={question} />}
    >
      {question === 'discovery' && (
        <section>
          <h1 className="text-3xl font-bold">{t('survey.discovery.title')}</h1>
          <p className="mt-2 text-muted-foreground">{t('survey.discovery.subtitle')}</p>
          <div className="mt-6 flex flex-wrap gap-2">
            {discoverySources.map((source) => (
              <SurveyChip key={source} selected={answers.source === source} onClick={() => setAnswers((a) => pickSource(a, source))}>
                {t(`survey.discovery.sources.${source}`)}
              </SurveyChip>
            ))}
          </div>
          {answers.source === 'socialMedia' && (
            <div className="mt-6">
              <p className="text-sm font-medium">{t('survey.discovery.socialMediaQuestion')}</p>
              <div className="mt-3 flex flex-wrap gap-2">
                {socialNetworks.map((network) => (
                  <SurveyChip key={network} selected={answers.network === network} onClick={() => set({ network })}>
                    <SocialMark network={network} />
                    {t(`survey.discovery.socialMedia.${network}`)}
                  </SurveyChip>
                ))}
              </div>
              {answers.network === 'other' && (
                <DetailField
                  value={answers.networkDetail}
                  onChange={(networkDetail) => set({ networkDetail })}
                  placeholder={t('survey.discovery.pleaseSpecify')}
                />
              )}
            </div>
          )}
          {answers.source === 'other' && (
            <DetailField
              value={answers.sourceDetail}
              onChange={(sourceDetail) => set({ sourceDetail })}
              placeholder={t('survey.discovery.pleaseSpecifySource')}
            />
          )}
        </section>
      )}
      {question === 'profession' && (
        <section>
          <h1 className="text-3xl font-bold">{t('survey.profession.title')}</h1>
          <p className="mt-2 text-muted-foreground">{t('survey.profession.subtitle')}</p>
          <div className="mt-6 flex flex-wrap gap-2">
            {professionOptions.map((profession) => (
              <SurveyChip key={profession} selected={answers.profession === profession} onClick={() => set({ profession })}>
                {t(`survey.profession.options.${profession}`)}
              </SurveyChip>
            ))}
          </div>
          {answers.profession === 'other' && (
            <DetailField
              value={answers.professionDetail}
              onChange={(professionDetail) => set({ professionDetail })}
              placeholder={t('survey.profession.pleaseSpecify')}
            />
          )}
        </section>
      )}
      {question === 'typing' && (
        <section>
          <h1 className="text-3xl font-bold">{t('survey.typing.title')}</h1>
          <p className="mt-2 text-muted-foreground">
            {t('survey.typing.subtitle')}
            <br />
            {t('survey.typing.selectAll')}
          </p>
          <div className="mt-6 flex flex-wrap gap-2">
            {typingApps.map((app) => (
              <SurveyChip
                key={app}
                selected={answers.typingApps.includes(app)}
                onClick={() => setAnswers((a) => toggleTypingApp(a, app))}
              >
                {typingIcons[app]}
                {t(`survey.typing.apps.${app}`)}
              </SurveyChip>
            ))}
          </div>
          {answers.typingApps.includes('other') && (
            <DetailField
              value={answers.typingDetail}
              onChange={(typingDetail) => set({ typingDetail })}
              placeholder={t('survey.typing.pleaseSpecify')}
            />
          )}
        </section>
      )}
      <Button size="lg" className="mt-8 w-full" disabled={!isAnswered(question, answers) || saving} onClick={() => void next()}>
        {saving ? t('common.saving') : t('common.continue')}
      </Button>
    </OnboardingLayout>
  );
}
