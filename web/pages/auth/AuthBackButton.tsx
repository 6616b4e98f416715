import { ArrowLeft } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useNavigate } from 'react-router';
import { forgetAuthEmail } from './authSession';

export function AuthBackButton({ onClick }: { onClick: () => void }) {
  const { t } = useTranslation('common');
  return (
    <button
      type="button"
      onClick={onClick}
      className="mb-8 flex items-center gap-2 self-start text-sm text-muted-foreground hover:text-foreground"
    >
      <ArrowLeft className="h-4 w-4" aria-hidden="true" />
      {t('buttons.back')}
    </button>
  );
}

export function AuthHeading({ title, subtitle }: { title: string; subtitle: ReactNode }) {
  return (
    <div className="mb-8">
      <h1 className="mb-2 text-3xl font-semibold">{title}</h1>
      <p className="text-muted-foreground">{subtitle}</p>
    </div>
  );
}

// Back from the login or registration step: the stored address is forgotten, so the start page
// begins empty.
export function StartOverButton() {
  const navigate = useNavigate();
  return (
    <AuthBackButton
      onClick={() => {
        forgetAuthEmail();
        navigate('/auth/get-started');
      }}
    />
  );
}

// A question and a link under a form.
export function AuthFooterLink({ question, to, label }: { question: ReactNode; to: string; label: ReactNode }) {
  return (
    <p className="mt-6 text-center text-sm text-muted-foreground">
      {question}{' '}
      <Link to={to} className="text-brand-primary">
        {label}
      </Link>
    </p>
  );
}
