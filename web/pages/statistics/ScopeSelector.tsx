// The choice between the whole team and one member.
import { ChevronDown, Users } from 'lucide-react';
import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { memberLabel, scopeLabel, selectorOrder } from './memberLabels';
import { MENU_BUTTON, MENU_LIST, MENU_SEPARATOR, MenuEntry } from './menuParts';
import { TEAM_SCOPE, type MemberStat } from './statisticsSummary';
import { useDismiss } from './useDismiss';

export interface ScopeSelectorProps {
  scope: string;
  members: MemberStat[];
  currentUserId: string | null;
  onChange: (scope: string) => void;
}

export function ScopeSelector({ scope, members, currentUserId, onChange }: ScopeSelectorProps) {
  const { t, i18n } = useTranslation('statistics');
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(box, open, close);

  const entry = (value: string, label: string) => (
    <MenuEntry
      key={value}
      label={label}
      current={value === scope}
      onSelect={() => {
        onChange(value);
        setOpen(false);
      }}
    />
  );

  return (
    <div ref={box} className="relative self-start" data-scope-selector>
      <button type="button" className={MENU_BUTTON} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((was) => !was)}>
        <Users className="h-4 w-4" aria-hidden="true" />
        <span>{scopeLabel(scope, members, currentUserId, t)}</span>
        <ChevronDown className="h-4 w-4" aria-hidden="true" />
      </button>
      {open && (
        <div role="menu" className={mergeClassNames(MENU_LIST, 'left-0 max-h-[18rem] overflow-y-auto')}>
          {entry(TEAM_SCOPE, t('scope.wholeTeam'))}
          <div className={MENU_SEPARATOR} role="separator" />
          {selectorOrder(members, currentUserId, i18n.language).map((m) => entry(m.userId, memberLabel(m, currentUserId, t)))}
        </div>
      )}
    </div>
  );
}
