import { BookOpen, Pencil, Sparkles, Trash2, Undo2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ActionsMenu } from '../../components/ui/ActionsMenu';
import { getDictionaryClient, type DictionaryEntry, type DictionaryEntryCreate } from '../../api/personalData';
import { subscribe } from '../../lib/bridge';
import { useTeam } from '../../providers/TeamProvider';
import { DictionaryEntryDialog } from './DictionaryEntryDialog';
import { ListPageFrame, useConfirmedDelete, usePersonalList, type ListRequest } from './listPage';

export const DICTIONARY_BANNER_KEY = 'dictionary-info-banner-dismissed';

const listEntries = async ({ teamId, ...query }: ListRequest) =>
  (await getDictionaryClient().listEntries({ ...query, teamId })).entries;

const capitalized = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

// The user's dictionary: plain words and correction rules (the wrong form in `replacement`), with
// the words auto-learn added marked and taken back by undo.
export function DictionaryPage() {
  const { currentTeam, hasTeam } = useTeam();
  const [editing, setEditing] = useState<{ entry: DictionaryEntry | null } | null>(null);
  const list = usePersonalList(listEntries);
  const { items, reload } = list;
  const deletion = useConfirmedDelete((id) => getDictionaryClient().deleteEntry(id), reload);

  useEffect(
    () =>
      subscribe('dictionary:word-learned', () => {
        console.log('[Dictionary] Word learned event received, refreshing...');
        void reload();
      }),
    [reload],
  );

  const addNew = () => setEditing({ entry: null });

  const save = async (values: DictionaryEntryCreate) => {
    const client = getDictionaryClient();
    const entry = editing?.entry;
    if (entry) {
      const { share_with_team: _, ...changes } = values;
      await client.updateEntry(entry.id, changes);
    } else {
      await client.createEntry(values, currentTeam?.id);
    }
    setEditing(null);
    void reload();
  };

  const undo = (entry: DictionaryEntry) =>
    getDictionaryClient()
      .undoLearnedWord(entry.id)
      .then(() => reload())
      .catch(() => {});

  return (
    <ListPageFrame
      page="DictionaryPage"
      namespace="dictionary"
      icon={BookOpen}
      bannerKey={DICTIONARY_BANNER_KEY}
      list={list}
      deletion={deletion}
      onAdd={addNew}
      dialog={
        editing && (
          <DictionaryEntryDialog entry={editing.entry} canShare={hasTeam} onSave={save} onClose={() => setEditing(null)} />
        )
      }
    >
      <ul className="divide-y divide-border rounded-xl border border-border">
        {items.map((entry) => (
          <EntryRow
            key={entry.id}
            entry={entry}
            onEdit={() => setEditing({ entry })}
            onDelete={() => deletion.ask(entry.id)}
            onUndo={() => void undo(entry)}
          />
        ))}
      </ul>
    </ListPageFrame>
  );
}

function EntryRow({
  entry,
  onEdit,
  onDelete,
  onUndo,
}: {
  entry: DictionaryEntry;
  onEdit: () => void;
  onDelete: () => void;
  onUndo: () => void;
}) {
  const { t } = useTranslation('dictionary');
  const learned = entry.source === 'auto_learned';
  return (
    <li data-slot="dictionary-entry" className="flex items-center gap-3 px-4 py-3">
      {learned && <Sparkles className="h-4 w-4 shrink-0 text-brand-primary" aria-hidden="true" data-slot="auto-learned" />}
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-medium">
          {entry.replacement ? (
            <>
              {entry.replacement} <span className="text-muted-foreground">→ {entry.word}</span>
            </>
          ) : (
            entry.word
          )}
        </p>
        <p className="text-xs text-muted-foreground">
          {capitalized(entry.category ?? '')}
          {entry.usage_count > 0 && ` • ${t('list.usedCount', { count: entry.usage_count })}`}
        </p>
      </div>
      <ActionsMenu
        actions={[
          { label: t('actions.edit'), icon: <Pencil />, onClick: onEdit },
          learned
            ? { label: t('list.undoLearned'), icon: <Undo2 />, onClick: onUndo, variant: 'destructive' }
            : { label: t('actions.delete'), icon: <Trash2 />, onClick: onDelete, variant: 'destructive' },
        ]}
      />
    </li>
  );
}
