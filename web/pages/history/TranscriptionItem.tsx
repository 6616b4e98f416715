// One record of the history: its header line (time, length, time saved, application, recording), a
// warning for a failed transcription, the text, and the actions Copy, Edit, Download, Retry, Delete.
// Record texts render as plain text.
import { AlertTriangle, Check, Copy, Download, Pencil, RotateCcw, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { Transcription } from '../../lib/desktopContract';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { AppIcon } from './AppIcon';
import { AudioStatusBadge } from './AudioStatusBadge';
import { getAudioStatus } from './getAudioStatus';
import { HistoryActionButton } from './HistoryActionButton';
import { formatEntrySavedTime, formatHistoryDuration, formatHistoryTime } from './historyFormat';
import { parseAppContext } from './parseAppContext';

export interface TranscriptionItemProps {
  transcription: Transcription;
  onCopy?: (text: string) => void;
  onDelete?: (id: string) => void;
  // A rejection keeps the editor open with the user's text and shows the reason.
  onEdit?: (id: string, text: string) => unknown;
  onDownloadAudio?: (id: string, audioFilePath: string) => void;
  onRetry?: (id: string, audioFilePath: string) => void;
  className?: string;
}

// Longer texts (in UTF-16 code units) get a "Show more" link.
const COLLAPSE_LENGTH = 150;
const COPIED_MS = 2000;
const OWN_APP_NAME = 'Voxlane';

// "Could not save: " and the system's reason, "the disk is full" for the two ways a full disk is worded.
function editFailureText(failure: unknown, t: (key: string, options?: Record<string, string>) => string) {
  const cause = failure instanceof Error ? failure.message : String(failure);
  const full = /database or disk is full|no space left on device/i.test(cause);
  return t('edit.saveFailed', { cause: full ? t('edit.diskFull') : cause });
}

// The text the entry shows: the user's edit, else the formatted text, else the raw one.
export function displayTextOf(record: Pick<Transcription, 'edited_text' | 'formatted_text' | 'raw_text'>) {
  return record.edited_text || record.formatted_text || record.raw_text || '';
}

export function isFailedTranscription(record: Transcription): boolean {
  return record.status === 'failed' || displayTextOf(record) === '';
}

function AppBadge({ appContext }: { appContext: Transcription['app_context'] }) {
  const context = parseAppContext(appContext);
  if (!context) {
    return (
      <span data-app-badge className="inline-flex min-w-0 items-center gap-1">
        <AppIcon appName="voxlane" size={14} />
        <span className="truncate">{OWN_APP_NAME}</span>
      </span>
    );
  }
  const name = context.detected_app_name || context.app_name;
  if (!name) return null;
  return (
    <span data-app-badge className="inline-flex min-w-0 items-center gap-1">
      <AppIcon
        appName={name}
        bundleId={context.detected_app_name ? undefined : (context.app_id ?? undefined)}
        faviconPath={context.favicon_path ?? undefined}
        size={14}
      />
      <span className="truncate">{name}</span>
    </span>
  );
}

export function TranscriptionItem({
  transcription: record,
  onCopy,
  onDelete,
  onEdit,
  onDownloadAudio,
  onRetry,
  className,
}: TranscriptionItemProps) {
  const { t, i18n } = useTranslation('history');
  const [expanded, setExpanded] = useState(false);
  const [editing, setEditing] = useState(false);
  const [editText, setEditText] = useState('');
  const [saving, setSaving] = useState(false);
  const [editError, setEditError] = useState<string | null>(null);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const failed = isFailedTranscription(record);
  const shown = displayTextOf(record);
  const displayText = shown || (failed ? t('item.transcriptionFailed') : '');
  const bothVersions = !!record.formatted_text && !!record.raw_text && record.formatted_text !== record.raw_text;
  const audio = getAudioStatus(record);
  const duration = formatHistoryDuration(record.duration_seconds, {
    minutes: t('duration.minutes'),
    seconds: t('duration.seconds'),
  });
  const saved = formatEntrySavedTime(record.formatted_text, record.raw_text);
  const audioPath = record.audio_file_path;

  const copy = () => {
    onCopy?.(displayText);
    setCopied(true);
    clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };
  const startEdit = () => {
    setEditText(displayText);
    setEditError(null);
    setEditing(true);
  };
  // Closes only once the edit is written; a failed write leaves the user's text in the editor.
  const save = async () => {
    const text = editText.trim();
    if (text === displayText) {
      setEditing(false);
      return;
    }
    setSaving(true);
    setEditError(null);
    try {
      await onEdit?.(record.id, text);
      setEditing(false);
    } catch (failure) {
      setEditError(editFailureText(failure, t));
    } finally {
      setSaving(false);
    }
  };
  const cancel = () => {
    setEditing(false);
    setEditText('');
    setEditError(null);
  };

  return (
    <div
      data-transcription-id={record.id}
      className={mergeClassNames('group rounded-lg px-3 py-2.5 transition-colors hover:bg-muted/40', className)}
    >
      <div className="flex items-center gap-2 text-xs text-muted-foreground">
        <span data-history-time>{formatHistoryTime(record.timestamp, i18n.language)}</span>
        {duration && (
          <>
            <span aria-hidden>•</span>
            <span data-history-duration>{duration}</span>
          </>
        )}
        {saved && (
          <span
            data-time-saved
            className="rounded-full bg-emerald-500/15 px-2 py-0.5 text-[11px] font-medium text-emerald-600 dark:text-emerald-400"
          >
            {saved} {t('timeSaved')}
          </span>
        )}
        <span className="ml-auto flex min-w-0 items-center gap-2">
          <AppBadge appContext={record.app_context} />
          <AudioStatusBadge status={audio} />
        </span>
      </div>

      {failed && (
        <p data-failed-warning className="mt-1.5 flex items-center gap-1.5 text-xs text-amber-600 dark:text-amber-400">
          <AlertTriangle aria-hidden size={14} className="shrink-0" />
          {/* The body already says what to do about it; the line only names the failure. */}
          {t('item.failed')}
        </p>
      )}

      {editing ? (
        <div className="mt-2 space-y-2">
          <textarea
            autoFocus
            value={editText}
            onChange={(event) => setEditText(event.target.value)}
            className="min-h-[80px] w-full resize-y rounded-md border border-border bg-background p-2 text-sm text-foreground"
          />
          {editError && (
            <p role="alert" data-edit-error className="text-xs text-destructive">
              {editError}
            </p>
          )}
          <div className="flex justify-end gap-2">
            <button type="button" onClick={cancel} className="rounded-md px-3 py-1 text-xs hover:bg-muted">
              {t('edit.cancel')}
            </button>
            <button
              type="button"
              onClick={() => void save()}
              disabled={saving}
              className="rounded-md bg-primary px-3 py-1 text-xs text-primary-foreground hover:bg-primary/90"
            >
              {t('edit.save')}
            </button>
          </div>
        </div>
      ) : (
        <>
          <div
            data-history-text
            className={mergeClassNames(
              'mt-1.5 whitespace-pre-wrap break-words text-sm text-foreground',
              !expanded && 'line-clamp-3',
            )}
          >
            {expanded && bothVersions ? (
              <>
                <span className="font-medium">{t('item.formatted')}</span> {record.formatted_text}
                <br />
                <span className="text-muted-foreground">
                  <span className="font-medium">{t('item.raw')}</span> {record.raw_text}
                </span>
              </>
            ) : (
              displayText
            )}
          </div>
          {displayText.length > COLLAPSE_LENGTH && (
            <button
              type="button"
              onClick={() => setExpanded((value) => !value)}
              className="mt-1 text-xs text-brand-primary hover:underline"
            >
              {expanded ? t('actions.showLess') : t('actions.showMore')}
            </button>
          )}

          <div
            data-history-actions
            className="mt-1.5 flex items-center gap-1 opacity-0 transition-opacity group-focus-within:opacity-100 group-hover:opacity-100"
          >
            <HistoryActionButton
              icon={copied ? Check : Copy}
              label={copied ? t('actions.copied') : t('actions.copy')}
              onClick={copy}
            />
            <HistoryActionButton icon={Pencil} label={t('actions.edit')} onClick={startEdit} />
            <HistoryActionButton
              icon={Download}
              label={t('actions.download')}
              tooltip={audio.disabledTooltip}
              disabled={!audio.downloadEnabled}
              onClick={() => audioPath && onDownloadAudio?.(record.id, audioPath)}
            />
            <HistoryActionButton
              icon={RotateCcw}
              label={t('actions.retry')}
              tooltip={audio.disabledTooltip}
              disabled={!audio.retryEnabled}
              onClick={() => audioPath && onRetry?.(record.id, audioPath)}
            />
            <span className="ml-auto">
              {confirmingDelete ? (
                <span data-delete-confirm className="inline-flex items-center gap-1 text-xs">
                  <span>{t('deleteConfirm.prompt')}</span>
                  <button
                    type="button"
                    onClick={() => {
                      setConfirmingDelete(false);
                      onDelete?.(record.id);
                    }}
                    className="rounded-md px-2 py-1 text-red-600 hover:bg-red-500/10"
                  >
                    {t('deleteConfirm.yes')}
                  </button>
                  <button type="button" onClick={() => setConfirmingDelete(false)} className="rounded-md px-2 py-1 hover:bg-muted">
                    {t('deleteConfirm.no')}
                  </button>
                </span>
              ) : (
                <HistoryActionButton
                  icon={Trash2}
                  label={t('actions.delete')}
                  onClick={() => setConfirmingDelete(true)}
                  className="hover:bg-red-500/10 hover:text-red-600"
                />
              )}
            </span>
          </div>
        </>
      )}
    </div>
  );
}
