// The home page's history panel: the signed-in user's transcriptions from the local database, newest
// first, in pages that load as the list scrolls, under date headings, with a search above. Delete and
// edit are carried out here (on the local row only); copy, download and retry belong to the home page
// and are passed through to every entry. The home page renews the list through `renewKey`: the first
// page is read afresh while the search box keeps what is being typed into it.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { deleteTranscription, getTranscriptions, searchTranscriptions, updateTranscriptionText } from '../../lib/db';
import type { Transcription } from '../../lib/desktopContract';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { submitTrainingData } from '../../lib/training/submitTrainingData';
import { useAuth } from '../../providers/AuthProvider';
import { groupTranscriptionsByDate } from './groupTranscriptionsByDate';
import { HistoryEmptyState } from './HistoryEmptyState';
import { HistorySearchInput } from './HistorySearchInput';
import { HistorySkeleton } from './HistorySkeleton';
import { TranscriptionItem } from './TranscriptionItem';

// Learning from a user's correction of a transcription; started without waiting, failures ignored.
export type LearnFromTranscriptionEdit = (id: string, oldText: string, newText: string) => Promise<unknown>;

export interface TranscriptionHistoryProps {
  pageSize?: number;
  onCopy?: (text: string) => void;
  onDownloadAudio?: (id: string, audioFilePath: string) => void;
  onRetry?: (id: string, audioFilePath: string) => void;
  className?: string;
  // The auto-learn unit's learnFromTranscriptionEdit; without it an edit teaches nothing.
  learnFromEdit?: LearnFromTranscriptionEdit;
  // Every change reads the list from its first page again, with the search in force.
  renewKey?: string | number;
}

// The next page loads once its marker comes this close to the visible part of the list.
const MARKER_MARGIN_PX = 100;

// The first page asked for by a mount, shared with a mount that asks for the same page within the
// same task: a list mounted again at once (the development build mounts every effect twice) reads the
// database once. A later renewal always reads afresh.
let sharedFirstPage: { key: string; answer: Promise<Transcription[]> } | undefined;

function readFirstPage(userId: string, limit: number): Promise<Transcription[]> {
  const key = `${userId}\n${limit}`;
  if (sharedFirstPage?.key === key) return sharedFirstPage.answer;
  const answer = getTranscriptions(userId, limit, 0);
  const entry = { key, answer };
  sharedFirstPage = entry;
  setTimeout(() => {
    if (sharedFirstPage === entry) sharedFirstPage = undefined;
  }, 0);
  return answer;
}

function markerNearView(marker: HTMLElement, body: HTMLElement | null): boolean {
  const bounds = marker.getBoundingClientRect();
  const view = body?.getBoundingClientRect();
  const top = Math.max(view?.top ?? 0, 0) - MARKER_MARGIN_PX;
  const bottom = Math.min(view?.bottom ?? window.innerHeight, window.innerHeight) + MARKER_MARGIN_PX;
  return bounds.top <= bottom && bounds.bottom >= top;
}

export function TranscriptionHistory({
  pageSize = 50,
  onCopy,
  onDownloadAudio,
  onRetry,
  className,
  learnFromEdit,
  renewKey,
}: TranscriptionHistoryProps) {
  const { t, i18n } = useTranslation('history');
  const { user } = useAuth();
  const userId = user?.id ?? null;

  const [records, setRecords] = useState<Transcription[]>([]);
  const [query, setQuery] = useState('');
  const [loading, setLoading] = useState(true);
  const [hasMore, setHasMore] = useState(true);
  // Raised whenever the page marker comes near the visible area.
  const [markerSeen, setMarkerSeen] = useState(0);

  const recordsRef = useRef(records);
  recordsRef.current = records;
  // Raised by every load from scratch; a load that ends after a newer one began changes nothing, and
  // only the loads of the current generation count as under way.
  const generation = useRef(0);
  const loadsUnderWay = useRef(0);
  const scrollBody = useRef<HTMLDivElement | null>(null);
  const [marker, setMarker] = useState<HTMLDivElement | null>(null);

  const load = useCallback(
    async (fromScratch: boolean) => {
      if (!userId) return;
      if (fromScratch) {
        generation.current += 1;
        loadsUnderWay.current = 0;
      }
      const started = generation.current;
      loadsUnderWay.current += 1;
      setLoading(true);
      try {
        let page: Transcription[];
        let more: boolean;
        if (query.trim() !== '') {
          page = await searchTranscriptions(userId, query, pageSize);
          more = false;
        } else {
          const answer = fromScratch
            ? await readFirstPage(userId, pageSize + 1)
            : await getTranscriptions(userId, pageSize + 1, recordsRef.current.length);
          more = answer.length > pageSize;
          page = answer.slice(0, pageSize);
        }
        if (started !== generation.current) return;
        const next = fromScratch ? page : [...recordsRef.current, ...page];
        recordsRef.current = next;
        setRecords(next);
        setHasMore(more);
      } catch {
        // The list keeps what it shows.
      } finally {
        if (started === generation.current) {
          loadsUnderWay.current -= 1;
          setLoading(loadsUnderWay.current > 0);
        }
      }
    },
    [userId, query, pageSize],
  );

  useEffect(() => {
    setHasMore(true);
    void load(true);
  }, [load, renewKey]);

  useEffect(() => {
    if (!marker || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setMarkerSeen((seen) => seen + 1);
      },
      { root: scrollBody.current, rootMargin: `${MARKER_MARGIN_PX}px` },
    );
    observer.observe(marker);
    return () => observer.disconnect();
  }, [marker]);

  // Tested when the marker scrolls near and again after each load has ended: the geometry is read
  // afresh, since the page just added may have pushed the marker out of reach.
  useEffect(() => {
    if (!marker || !hasMore || loading || !markerNearView(marker, scrollBody.current)) return;
    void load(false);
  }, [markerSeen, marker, hasMore, loading, load]);

  const remove = useCallback(
    async (id: string) => {
      if (!userId) return;
      try {
        await deleteTranscription(userId, id);
      } catch {
        return;
      }
      const next = recordsRef.current.filter((record) => record.id !== id);
      recordsRef.current = next;
      setRecords(next);
    },
    [userId],
  );

  const edit = useCallback(
    async (id: string, text: string) => {
      const record = recordsRef.current.find((candidate) => candidate.id === id);
      if (!userId || !record) throw new Error('Not signed in');
      const oldText = record.edited_text || record.formatted_text || record.raw_text || '';
      // A failed write goes back to the editor, which stays open with the user's text.
      if (!(await updateTranscriptionText(userId, id, text))) throw new Error(t('edit.entryGone'));
      const next = recordsRef.current.map((candidate) => (candidate.id === id ? { ...candidate, edited_text: text } : candidate));
      recordsRef.current = next;
      setRecords(next);
      if (oldText && oldText !== text && learnFromEdit) {
        learnFromEdit(id, oldText, text).catch(() => undefined);
      }
      if (record.raw_text && record.formatted_text) {
        submitTrainingData(record.raw_text, record.formatted_text, text, record.language ?? undefined).catch(() => undefined);
      }
    },
    [userId, learnFromEdit, t],
  );

  const groups = useMemo(() => groupTranscriptionsByDate(records, i18n.language), [records, i18n.language]);

  let body;
  if (loading && records.length === 0) {
    body = <HistorySkeleton rows={8} />;
  } else if (groups.length === 0) {
    body = <HistoryEmptyState query={query} />;
  } else {
    body = (
      <>
        {groups.map((group, index) => (
          <section
            key={`${group.labelKey}:${group.labelFallback ?? ''}`}
            data-history-group={group.labelKey}
            className={mergeClassNames(index > 0 && 'border-t border-border/60')}
          >
            <h3 className="sticky top-0 z-10 bg-background/95 px-3 py-1.5 text-[11px] font-semibold uppercase tracking-wide text-muted-foreground">
              {group.labelKey === 'monthYear' ? group.labelFallback : t(`dateGroups.${group.labelKey}`)}
            </h3>
            {group.items.map((record) => (
              <TranscriptionItem
                key={record.id}
                transcription={record}
                onCopy={onCopy}
                onDownloadAudio={onDownloadAudio}
                onRetry={onRetry}
                onDelete={(id) => void remove(id)}
                onEdit={edit}
              />
            ))}
          </section>
        ))}
        {hasMore && <div ref={setMarker} data-history-marker className="h-px" />}
        {hasMore && loading && <HistorySkeleton rows={3} />}
        {!hasMore && (
          <p data-history-end className="py-4 text-center text-xs text-muted-foreground">
            {t('endOfList')}
          </p>
        )}
      </>
    );
  }

  return (
    <div data-transcription-history className={mergeClassNames('flex min-h-0 flex-col', className)}>
      <div className="flex shrink-0 items-center justify-between gap-3 px-3 py-2">
        <h2 className="text-sm font-semibold text-foreground">{t('title')}</h2>
        <HistorySearchInput
          value={query}
          onChange={setQuery}
          placeholder={t('search.placeholder')}
          className="w-full max-w-sm"
        />
      </div>
      <div ref={scrollBody} data-history-body className="min-h-0 flex-1 overflow-y-auto">
        {body}
      </div>
    </div>
  );
}
