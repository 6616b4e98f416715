// The frame the dictionary and snippets pages share: heading, tabs with their tools, search field,
// empty states, the editing dialog's card, the share row, and the list loading in which only the
// latest load may change what is shown.
import { ArrowUpDown, Plus, RefreshCw, Search, Users, X, type LucideIcon } from 'lucide-react';
import { Dialog as DialogPrimitive } from 'radix-ui';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { Button } from '../../components/ui/Button';
import { ConfirmDialog } from '../../components/ui/ConfirmDialog';
import { Spinner } from '../../components/ui/Spinner';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { useAuth } from '../../providers/AuthProvider';
import { useTeam } from '../../providers/TeamProvider';
import { HelpTooltip } from './HelpTooltip';
import { InfoBanner, type InfoBannerExample } from './InfoBanner';
import { ToggleSwitch } from './ToggleSwitch';

export const TABS = ['all', 'personal', 'shared'] as const;
export type ListTab = (typeof TABS)[number];

export interface ListRequest {
  tab: ListTab;
  search?: string;
  limit: number;
  teamId?: string;
}

// The page's list: loads when signed in and whenever the tab, the search text or the team changes.
// A load's answer is dropped when a later load has started meanwhile.
export function usePersonalList<T>(fetchList: (request: ListRequest) => Promise<T[]>) {
  const [tab, setTab] = useState<ListTab>('all');
  const [search, setSearch] = useState('');
  const [searchShown, setSearchShown] = useState(false);
  const { status, accessToken } = useAuth();
  const { currentTeam } = useTeam();
  const signedIn = status === 'authenticated' && Boolean(accessToken);
  const teamId = currentTeam?.id;
  const [items, setItems] = useState<T[]>([]);
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const latest = useRef(0);
  const fetchRef = useRef(fetchList);
  fetchRef.current = fetchList;

  const reload = useCallback(async () => {
    const load = ++latest.current;
    if (!signedIn) {
      setItems([]);
      setLoading(false);
      return;
    }
    setLoading(true);
    setFailed(false);
    try {
      const list = await fetchRef.current({ tab, search: search || undefined, limit: 100, teamId });
      if (load === latest.current) setItems(list);
    } catch {
      if (load === latest.current) setFailed(true);
    } finally {
      if (load === latest.current) setLoading(false);
    }
  }, [signedIn, tab, search, teamId]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const toggleSearch = () => setSearchShown((shown) => !shown);
  return { items, loading, failed, reload, tab, setTab, search, setSearch, searchShown, toggleSearch };
}

export type PersonalList<T> = ReturnType<typeof usePersonalList<T>>;

// A banner shown until the user closes it; closing stores "true" under the key for good.
export function useDismissibleBanner(storageKey: string): [boolean, () => void] {
  const [shown, setShown] = useState(() => localStorage.getItem(storageKey) !== 'true');
  const dismiss = () => {
    localStorage.setItem(storageKey, 'true');
    setShown(false);
  };
  return [shown, dismiss];
}

type ListNamespace = 'dictionary' | 'snippets';

export function PageHeading({
  namespace,
  icon: Icon,
  onAdd,
}: {
  namespace: ListNamespace;
  icon: LucideIcon;
  onAdd: () => void;
}) {
  const { t } = useTranslation(namespace);
  return (
    <div className="flex items-center justify-between gap-3">
      <div className="flex items-center gap-3">
        <Icon className="h-7 w-7 text-primary" aria-hidden="true" />
        <h1 className="text-2xl font-semibold">{t('title')}</h1>
      </div>
      <Button size="sm" icon={<Plus className="h-4 w-4" aria-hidden="true" />} onClick={onAdd}>
        {t('actions.addNew')}
      </Button>
    </div>
  );
}

export function ListToolbar({
  namespace,
  tab,
  onTab,
  searchShown,
  onToggleSearch,
  onRefresh,
}: {
  namespace: ListNamespace;
  tab: ListTab;
  onTab: (tab: ListTab) => void;
  searchShown: boolean;
  onToggleSearch: () => void;
  onRefresh: () => void;
}) {
  const { t } = useTranslation(namespace);
  const tool = 'cursor-pointer rounded-lg p-2 text-muted-foreground transition-colors hover:bg-muted hover:text-foreground';
  return (
    <div className="flex items-center justify-between border-b border-border">
      <div role="tablist" className="flex gap-4">
        {TABS.map((value) => (
          <button
            key={value}
            type="button"
            role="tab"
            aria-selected={tab === value}
            onClick={() => onTab(value)}
            className={mergeClassNames(
              '-mb-px cursor-pointer border-b-2 px-1 pb-2 text-sm font-medium',
              tab === value ? 'border-brand-primary text-foreground' : 'border-transparent text-muted-foreground',
            )}
          >
            {t(`tabs.${value}`)}
          </button>
        ))}
      </div>
      <div className="flex items-center gap-1 pb-1">
        <button
          type="button"
          aria-label={t('actions.search')}
          aria-pressed={searchShown}
          onClick={onToggleSearch}
          className={mergeClassNames(tool, searchShown && 'bg-muted text-foreground')}
        >
          <Search className="h-4 w-4" aria-hidden="true" />
        </button>
        <button type="button" aria-label={t('actions.sort')} className={tool}>
          <ArrowUpDown className="h-4 w-4" aria-hidden="true" />
        </button>
        <button type="button" aria-label={t('actions.refresh')} onClick={onRefresh} className={tool}>
          <RefreshCw className="h-4 w-4" aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}

export function SearchField({ value, onChange, placeholder }: { value: string; onChange: (value: string) => void; placeholder: string }) {
  return (
    <div className="relative">
      <Search className="pointer-events-none absolute top-1/2 left-3 h-4 w-4 -translate-y-1/2 text-muted-foreground" aria-hidden="true" />
      <input
        type="text"
        value={value}
        onChange={(event) => onChange(event.target.value)}
        placeholder={placeholder}
        className="w-full rounded-lg border border-input bg-background py-2 pr-3 pl-9 text-sm outline-none focus:ring-2 focus:ring-primary"
      />
    </div>
  );
}

export function EmptyState({
  icon: Icon,
  title,
  description,
  buttonLabel,
  buttonIcon,
  onButton,
}: {
  icon: LucideIcon;
  title: string;
  description: string;
  buttonLabel: string;
  buttonIcon?: ReactNode;
  onButton: () => void;
}) {
  return (
    <div data-slot="empty-state" className="flex flex-col items-center gap-3 py-12 text-center">
      <Icon className="h-10 w-10 text-muted-foreground" aria-hidden="true" />
      <h2 className="text-lg font-semibold">{title}</h2>
      <p className="max-w-md text-sm text-muted-foreground">{description}</p>
      <Button size="sm" icon={buttonIcon} onClick={onButton}>
        {buttonLabel}
      </Button>
    </div>
  );
}

// The shared tab's invitation: the team's settings with a team, the team's creation without one.
export function useInviteTeam() {
  const navigate = useNavigate();
  const { hasTeam } = useTeam();
  return () => navigate(hasTeam ? '/settings/team' : '/teams/create');
}

export function LoadErrorBox({ text }: { text: string }) {
  return (
    <div role="alert" className="rounded-lg border border-destructive/30 bg-destructive/10 px-4 py-3 text-sm text-destructive">
      {text}
    </div>
  );
}

export function ListSpinner() {
  return (
    <div data-slot="list-loading" className="flex justify-center py-12">
      <Spinner className="h-6 w-6" />
    </div>
  );
}

// The card of the entry and snippet dialogs: closed only by its cross, "Cancel" or a save; neither
// the backdrop nor Escape closes it.
export function EditorDialog({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  const { t } = useTranslation('common');
  const keep = (event: Event) => event.preventDefault();
  return (
    <DialogPrimitive.Root open onOpenChange={(open) => !open && onClose()}>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className="fixed inset-0 z-50 bg-black/50" data-modal-dim="" />
        <DialogPrimitive.Content
          aria-describedby={undefined}
          onEscapeKeyDown={keep}
          onPointerDownOutside={keep}
          onInteractOutside={keep}
          className="fixed top-1/2 left-1/2 z-50 flex max-h-[90vh] w-full max-w-[32rem] -translate-x-1/2 -translate-y-1/2 flex-col gap-4 overflow-y-auto rounded-xl bg-card p-6 text-card-foreground shadow-lg"
        >
          <DialogPrimitive.Title className="pr-6 text-lg font-semibold">{title}</DialogPrimitive.Title>
          {children}
          <DialogPrimitive.Close className="absolute top-4 right-4 cursor-pointer opacity-70 hover:opacity-100">
            <X className="h-4 w-4" aria-hidden="true" />
            <span className="sr-only">{t('buttons.close')}</span>
          </DialogPrimitive.Close>
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}

// A labelled switch row with its help icon.
export function SwitchRow({
  label,
  help,
  checked,
  onChange,
  disabled,
}: {
  label: string;
  help: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}) {
  return (
    <div className="flex items-center justify-between gap-3">
      <div className="flex items-center gap-2 text-sm font-medium">
        <span>{label}</span>
        <HelpTooltip text={help} />
      </div>
      <ToggleSwitch checked={checked} onChange={onChange} disabled={disabled} label={label} />
    </div>
  );
}

export function DialogButtons({
  cancelLabel,
  saveLabel,
  onCancel,
  onSave,
  saving,
  canSave,
}: {
  cancelLabel: string;
  saveLabel: string;
  onCancel: () => void;
  onSave: () => void;
  saving: boolean;
  canSave: boolean;
}) {
  return (
    <div className="flex justify-end gap-2">
      <Button variant="secondary" onClick={onCancel}>
        {cancelLabel}
      </Button>
      <Button loading={saving} disabled={saving || !canSave} onClick={onSave}>
        {saveLabel}
      </Button>
    </div>
  );
}

export interface EmptyTexts {
  title: string;
  description: string;
  button: string;
}

// Everything below the toolbar's search field: the banner, the shared and personal empty states,
// the spinner in place of the list while it loads, the load error above what was shown before.
export function ListSections({
  tab,
  loading,
  failed,
  empty,
  banner,
  icon,
  sharedEmpty,
  personalEmpty,
  loadFailed,
  onAdd,
  children,
}: {
  tab: ListTab;
  loading: boolean;
  failed: boolean;
  empty: boolean;
  banner: ReactNode;
  icon: LucideIcon;
  sharedEmpty: EmptyTexts;
  personalEmpty: EmptyTexts;
  loadFailed: string;
  onAdd: () => void;
  children: ReactNode;
}) {
  const inviteTeam = useInviteTeam();
  return (
    <>
      {banner}
      {tab === 'shared' && empty && !loading && (
        <EmptyState icon={Users} {...sharedEmpty} buttonLabel={sharedEmpty.button} onButton={inviteTeam} />
      )}
      {loading && <ListSpinner />}
      {failed && <LoadErrorBox text={loadFailed} />}
      {!loading && !empty && children}
      {tab !== 'shared' && empty && !loading && (
        <EmptyState
          icon={icon}
          {...personalEmpty}
          buttonLabel={personalEmpty.button}
          buttonIcon={<Plus className="h-4 w-4" aria-hidden="true" />}
          onButton={onAdd}
        />
      )}
    </>
  );
}

// A delete that waits for confirmation: on success the confirmation closes and the list reloads; a
// failure keeps it open until cancelled, silently.
export function useConfirmedDelete(remove: (id: string) => Promise<unknown>, reload: () => Promise<void>) {
  const [pendingId, setPendingId] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const confirm = async () => {
    if (pendingId === null) return;
    setDeleting(true);
    try {
      await remove(pendingId);
      setPendingId(null);
      void reload();
    } catch {
      // Stays open.
    } finally {
      setDeleting(false);
    }
  };
  return { pendingId, ask: setPendingId, cancel: () => setPendingId(null), confirm: () => void confirm(), deleting };
}

export type ConfirmedDelete = ReturnType<typeof useConfirmedDelete>;

// A whole list page of the namespace's texts (title, tabs, search, banner, empty states, load error):
// heading, toolbar, search field and the sections around the rows it is given.
export function ListPageFrame<T>({
  page,
  namespace,
  icon,
  bannerKey,
  list,
  deletion,
  onAdd,
  dialog,
  children,
}: {
  page: string;
  namespace: ListNamespace;
  icon: LucideIcon;
  bannerKey: string;
  list: PersonalList<T>;
  deletion: ConfirmedDelete;
  onAdd: () => void;
  dialog: ReactNode;
  children: ReactNode;
}) {
  const { t } = useTranslation(namespace);
  const [bannerShown, dismissBanner] = useDismissibleBanner(bannerKey);
  const examples = t('infoBanner.examples', { returnObjects: true }) as InfoBannerExample[];
  return (
    <div data-page={page} className="space-y-6">
      <PageHeading namespace={namespace} icon={icon} onAdd={onAdd} />
      <ListToolbar
        namespace={namespace}
        tab={list.tab}
        onTab={list.setTab}
        searchShown={list.searchShown}
        onToggleSearch={list.toggleSearch}
        onRefresh={() => void list.reload()}
      />
      {list.searchShown && <SearchField value={list.search} onChange={list.setSearch} placeholder={t('searchPlaceholder')} />}
      <ListSections
        tab={list.tab}
        loading={list.loading}
        failed={list.failed}
        empty={list.items.length === 0}
        icon={icon}
        banner={
          bannerShown && (
            <InfoBanner
              title={t('infoBanner.title')}
              description={t('infoBanner.description')}
              examples={Array.isArray(examples) ? examples : []}
              buttonLabel={t('infoBanner.addButton')}
              onButtonClick={onAdd}
              onDismiss={dismissBanner}
            />
          )
        }
        sharedEmpty={{
          title: t('emptyState.shared.title'),
          description: t('emptyState.shared.description'),
          button: t('emptyState.shared.inviteButton'),
        }}
        personalEmpty={{
          title: t('emptyState.personal.title'),
          description: t('emptyState.personal.description'),
          button: t('emptyState.personal.addButton'),
        }}
        loadFailed={t('errors.loadFailed')}
        onAdd={onAdd}
      >
        {children}
      </ListSections>
      {dialog}
      <ConfirmDialog
        open={deletion.pendingId !== null}
        variant="destructive"
        title={t('confirmDelete.title')}
        description={t('confirmDelete.description')}
        loading={deletion.deleting}
        onConfirm={deletion.confirm}
        onCancel={deletion.cancel}
      />
    </div>
  );
}
