import { Copy, Mic, Pencil, RefreshCw, Search, Send, StickyNote, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { ActionsMenu } from '../../components/ui/ActionsMenu';
import { ConfirmDialog } from '../../components/ui/ConfirmDialog';
import { Spinner } from '../../components/ui/Spinner';
import { getNotesClient } from '../../api/notes';
import { subscribe, writeText } from '../../lib/bridge';
import * as db from '../../lib/db';
import type { Note } from '../../lib/db';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { showOverlayToast } from '../../lib/overlayToast';
import { noteTooLongToSync } from '../../lib/sync/notesSync';
import { useNotesSync } from '../../lib/sync/useNotesSync';
import { useAuth } from '../../providers/AuthProvider';
import { InfoBanner, type InfoBannerExample } from '../dictionary/InfoBanner';
import { formatNoteDate } from './formatNoteDate';
import { generateNoteId } from './generateNoteId';
import { NoteEditDialog } from './NoteEditDialog';

export const BANNER_DISMISSED_KEY = 'notes-info-banner-dismissed';

// A card shows a note whole up to this many characters, a longer one by its beginning, at most this
// many characters and lines, and "...": the webview takes about a second per megabyte to lay out
// wrapped text. Edit, Copy and search still use the whole note.
export const CARD_TEXT_LENGTH = 1000;
export const CARD_LINES = 10;

export function cardText(content: string): string {
  if (content.length <= CARD_TEXT_LENGTH) return content;
  const head = content.slice(0, CARD_TEXT_LENGTH);
  // Lines count from the first one with text: the preview drops white space at its ends.
  let end = Math.max(0, head.search(/\S/)) - 1;
  for (let line = 0; line < CARD_LINES && end < head.length; line++) {
    const next = head.indexOf('\n', end + 1);
    end = next < 0 ? head.length : next;
  }
  return db.generateNotePreview(content, Math.min(end, CARD_TEXT_LENGTH));
}

// The page's own instance of the notes sync: once opened it runs its automatic sync (user ids, push,
// pull) and calls onUpdate after a pull saved notes; pushNote sends one new note to the service.
export interface NotesPageSync {
  pushNote: (note: Note) => Promise<boolean>;
}
export type UseNotesPageSync = (options: { autoSync: boolean; userId?: string; onUpdate?: () => void }) => NotesPageSync;

function readBannerDismissed(): boolean {
  try {
    return localStorage.getItem(BANNER_DISMISSED_KEY) === 'true';
  } catch {
    return false;
  }
}

const toast = (type: 'success' | 'error' | 'warning', message: string) => void showOverlayToast({ type, message, duration: 3000 });

// The voice notes: typed or spoken ones, newest first, with search, edit, copy and delete. Changes go
// to the local database first and are then offered to the service; a service failure leaves the note
// to the next push.
export function NotesPage({ useSync = useNotesSync }: { useSync?: UseNotesPageSync }) {
  const { t, i18n } = useTranslation('notes');
  const { user } = useAuth();
  const userId = user?.id;
  const [notes, setNotes] = useState<Note[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [searchShown, setSearchShown] = useState(false);
  const [editing, setEditing] = useState<Note | null>(null);
  const [deletingId, setDeletingId] = useState<string | null>(null);
  const [draft, setDraft] = useState('');
  const [savingDraft, setSavingDraft] = useState(false);
  const [bannerShown, setBannerShown] = useState(() => !readBannerDismissed());

  // Each load shows its answer when it arrives; an earlier, slower search may replace a later one.
  const load = useCallback(async () => {
    if (!userId) return;
    setLoading(true);
    setError(null);
    try {
      setNotes(search ? await db.searchNotes(userId, search) : await db.getNotes(userId, 100));
    } catch {
      setError(t('errors.loadFailed'));
    } finally {
      setLoading(false);
    }
  }, [userId, search, t]);
  const latestLoad = useRef(load);
  latestLoad.current = load;
  const reload = useCallback(() => void latestLoad.current(), []);

  const sync = useSync({ autoSync: true, userId, onUpdate: reload });

  useEffect(() => {
    void load();
  }, [load, i18n.language]);

  useEffect(() => subscribe('notes-updated', reload), [reload]);

  const saveDraft = async () => {
    const content = draft.trim();
    if (!content || savingDraft || !userId) return;
    setSavingDraft(true);
    try {
      const now = new Date().toISOString();
      const note: Note = {
        id: generateNoteId(),
        user_id: userId,
        content,
        content_preview: db.generateNotePreview(content),
        created_at: now,
        modified_at: now,
        is_deleted: false,
      };
      await db.saveNote(note);
      if (noteTooLongToSync(note.content)) toast('warning', t('toast.savedLocalOnly'));
      else {
        await sync.pushNote(note).catch(() => false);
        toast('success', t('toast.saved'));
      }
      setDraft('');
      reload();
    } catch {
      toast('error', t('errors.saveFailed'));
    } finally {
      setSavingDraft(false);
    }
  };

  const onDraftKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      void saveDraft();
    }
  };

  // The service's copy follows; once it has the change the note counts as synced.
  const mirror = (user: string, id: string, send: () => Promise<unknown>) =>
    send()
      .then(() => db.markNoteSynced(user, id))
      .catch(() => {});

  const saveEdit = async (text: string) => {
    if (!editing || !userId) return;
    const id = editing.id;
    try {
      await db.updateNote(userId, id, text);
    } catch {
      toast('error', t('errors.saveFailed'));
      return;
    }
    if (noteTooLongToSync(text)) toast('warning', t('toast.savedLocalOnly'));
    else {
      await mirror(userId, id, () => getNotesClient().updateNote(id, { content: text, content_preview: db.generateNotePreview(text) }));
      toast('success', t('toast.saved'));
    }
    setEditing(null);
    reload();
  };

  const confirmDelete = async () => {
    if (!deletingId || !userId) return;
    const id = deletingId;
    try {
      await db.deleteNote(userId, id);
    } catch {
      toast('error', t('errors.deleteFailed'));
      return;
    }
    await mirror(userId, id, () => getNotesClient().deleteNote(id));
    setDeletingId(null);
    toast('success', t('toast.deleted'));
    reload();
  };

  const copy = (note: Note) =>
    writeText(note.content).then(
      () => toast('success', t('toast.copied')),
      () => {},
    );

  const dismissBanner = () => {
    setBannerShown(false);
    try {
      localStorage.setItem(BANNER_DISMISSED_KEY, 'true');
    } catch {
      // Hidden for this page's life.
    }
  };

  const examples = t('infoBanner.examples', { returnObjects: true }) as InfoBannerExample[];
  return (
    <div data-page="NotesPage" data-loading={loading ? '' : undefined} className="mx-auto flex max-w-3xl flex-col gap-6">
      <header className="flex items-center gap-3">
        <StickyNote className="h-7 w-7 text-brand-primary" aria-hidden="true" />
        <div>
          <h1 className="font-heading text-2xl font-semibold">{t('title')}</h1>
          <p className="text-sm text-muted-foreground">{t('subtitle')}</p>
        </div>
      </header>

      <section data-slot="new-note" className="rounded-xl border border-border bg-card p-4">
        <div className="flex gap-3">
          <textarea
            rows={2}
            value={draft}
            placeholder={t('input.placeholder')}
            onChange={(event) => setDraft(event.target.value)}
            onKeyDown={onDraftKey}
            className="flex-1 resize-none bg-transparent text-sm focus:outline-none"
          />
          <div className="flex flex-col gap-2">
            <button
              type="button"
              aria-label={t('input.save')}
              title={t('input.save')}
              disabled={!draft.trim() || savingDraft}
              onClick={() => void saveDraft()}
              className="cursor-pointer rounded-full bg-brand-primary p-2 text-white disabled:cursor-not-allowed disabled:opacity-50"
            >
              {savingDraft ? <Spinner className="h-4 w-4" /> : <Send className="h-4 w-4" aria-hidden="true" />}
            </button>
            {/* Voice notes are recorded with the notes keys anywhere; this only tells how. */}
            <button
              type="button"
              aria-label={t('input.recordHint')}
              title={t('input.recordHint')}
              className="rounded-full bg-muted p-2 text-muted-foreground"
            >
              <Mic className="h-4 w-4" aria-hidden="true" />
            </button>
          </div>
        </div>
        <p className="mt-2 text-xs text-muted-foreground">{t('input.hint')}</p>
      </section>

      {bannerShown && (
        <InfoBanner
          title={t('infoBanner.title')}
          description={t('infoBanner.description')}
          examples={Array.isArray(examples) ? examples : []}
          onDismiss={dismissBanner}
        />
      )}

      <section data-slot="notes-list" className="flex flex-col gap-3">
        <div className="flex items-center justify-between">
          <h2 className="text-xs font-semibold tracking-widest text-muted-foreground uppercase">{t('sections.recents')}</h2>
          <div className="flex gap-1">
            <button
              type="button"
              aria-label={t('actions.search')}
              aria-pressed={searchShown}
              onClick={() => setSearchShown((shown) => !shown)}
              className={mergeClassNames(
                'cursor-pointer rounded-lg p-2 text-muted-foreground hover:bg-muted',
                searchShown && 'bg-brand-primary/10 text-brand-primary',
              )}
            >
              <Search className="h-4 w-4" aria-hidden="true" />
            </button>
            <button
              type="button"
              aria-label={t('actions.refresh')}
              onClick={reload}
              className="cursor-pointer rounded-lg p-2 text-muted-foreground hover:bg-muted"
            >
              <RefreshCw className="h-4 w-4" aria-hidden="true" />
            </button>
          </div>
        </div>
        {searchShown && (
          <input
            type="search"
            value={search}
            placeholder={t('searchPlaceholder')}
            onChange={(event) => setSearch(event.target.value)}
            className="rounded-lg border border-input bg-background px-3 py-2 text-sm focus:border-brand-primary focus:outline-none"
          />
        )}
        {loading && <Spinner className="mx-auto text-muted-foreground" />}
        {error && (
          <p role="alert" className="rounded-lg border border-destructive/30 bg-destructive/10 p-3 text-sm text-destructive">
            {error}
          </p>
        )}
        {notes.length > 0 ? (
          <ul className="flex flex-col gap-3">
            {notes.map((note) => (
              <li key={note.id} data-note={note.id} className="flex gap-3 rounded-xl border border-border bg-card p-4">
                <div className="min-w-0 flex-1">
                  <p data-slot="note-content" className="text-sm break-words whitespace-pre-wrap">
                    {cardText(note.content)}
                  </p>
                  <p data-slot="note-meta" className="mt-2 flex gap-2 text-xs text-muted-foreground">
                    <span>{formatNoteDate(note.created_at, i18n.language, t('dateFormat.yesterday'))}</span>
                    {note.duration_seconds ? <span>{Math.round(note.duration_seconds)}s</span> : null}
                    {noteTooLongToSync(note.content) && <span data-note-local-only>{t('sync.tooLong')}</span>}
                  </p>
                </div>
                <ActionsMenu
                  actions={[
                    { label: t('actions.copy'), icon: <Copy />, onClick: () => void copy(note) },
                    { label: t('actions.edit'), icon: <Pencil />, onClick: () => setEditing(note) },
                    { label: t('actions.delete'), icon: <Trash2 />, onClick: () => setDeletingId(note.id), variant: 'destructive' },
                  ]}
                />
              </li>
            ))}
          </ul>
        ) : (
          !loading &&
          !error && (
            <div data-slot="notes-empty" className="flex flex-col items-center gap-2 py-10 text-center">
              <StickyNote className="h-10 w-10 text-muted-foreground" aria-hidden="true" />
              {search ? (
                <p className="text-sm font-medium">{t('emptyState.searchEmpty')}</p>
              ) : (
                <>
                  <p className="text-sm font-medium">{t('emptyState.title')}</p>
                  <p className="max-w-sm text-xs text-muted-foreground">{t('emptyState.description')}</p>
                </>
              )}
            </div>
          )
        )}
      </section>

      <NoteEditDialog note={editing} onClose={() => setEditing(null)} onSave={saveEdit} />
      <ConfirmDialog
        open={deletingId !== null}
        variant="destructive"
        title={t('confirmDelete.title', { defaultValue: 'Delete note?' })}
        description={t('confirmDelete.description', { defaultValue: 'This note will be permanently removed.' })}
        onConfirm={() => void confirmDelete()}
        onCancel={() => setDeletingId(null)}
      />
    </div>
  );
}
