import { ArrowRight, Pencil, Scissors, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { getSnippetsClient, type Snippet, type SnippetCreate } from '../../api/personalData';
import { useTeam } from '../../providers/TeamProvider';
import { ListPageFrame, useConfirmedDelete, usePersonalList, type ListRequest } from '../dictionary/listPage';
import { SnippetDialog } from './SnippetDialog';

export const SNIPPETS_BANNER_KEY = 'snippets-info-banner-dismissed';
const PREVIEW_LENGTH = 50;

const listSnippets = async ({ teamId, ...query }: ListRequest) =>
  (await getSnippetsClient().listSnippets({ ...query, teamId })).snippets;

// An expansion longer than the preview is cut to it, followed by "...".
export const previewOf = (expansion: string) =>
  expansion.length > PREVIEW_LENGTH ? `${expansion.slice(0, PREVIEW_LENGTH)}...` : expansion;

// Trigger phrases and the texts they expand to, as the service keeps and applies them.
export function SnippetsPage() {
  const { t } = useTranslation('snippets');
  const { currentTeam, hasTeam } = useTeam();
  const [editing, setEditing] = useState<{ snippet: Snippet | null } | null>(null);
  const list = usePersonalList(listSnippets);
  const { items, reload } = list;
  const deletion = useConfirmedDelete((id) => getSnippetsClient().deleteSnippet(id), reload);

  const addNew = () => setEditing({ snippet: null });

  const save = async ({ trigger, expansion, share_with_team }: SnippetCreate) => {
    const client = getSnippetsClient();
    const snippet = editing?.snippet;
    if (snippet) await client.updateSnippet(snippet.id, { trigger, expansion });
    else await client.createSnippet({ trigger, expansion, share_with_team }, currentTeam?.id);
    setEditing(null);
    void reload();
  };

  return (
    <ListPageFrame
      page="SnippetsPage"
      namespace="snippets"
      icon={Scissors}
      bannerKey={SNIPPETS_BANNER_KEY}
      list={list}
      deletion={deletion}
      onAdd={addNew}
      dialog={
        editing && (
          <SnippetDialog snippet={editing.snippet} canShare={hasTeam} onSave={save} onClose={() => setEditing(null)} />
        )
      }
    >
      <ul className="divide-y divide-border rounded-xl border border-border">
        {items.map((snippet) => (
          <li key={snippet.id} data-slot="snippet" className="flex items-center gap-3 px-4 py-3">
            <div className="min-w-0 flex-1">
              <p className="flex min-w-0 items-center gap-2 text-sm">
                <span className="shrink-0 font-medium">"{snippet.trigger}"</span>
                <ArrowRight className="h-4 w-4 shrink-0 text-muted-foreground" aria-hidden="true" />
                <span data-slot="expansion" className="truncate text-muted-foreground">
                  {previewOf(snippet.expansion)}
                </span>
              </p>
              <p data-slot="usage" className="min-h-4 text-xs text-muted-foreground">
                {snippet.usage_count > 0 ? t('list.usedCount', { count: snippet.usage_count }) : ''}
              </p>
            </div>
            <button
              type="button"
              aria-label={t('dictionary:actions.edit')}
              onClick={() => setEditing({ snippet })}
              className="cursor-pointer rounded-lg p-2 text-muted-foreground hover:bg-muted hover:text-foreground"
            >
              <Pencil className="h-4 w-4" aria-hidden="true" />
            </button>
            <button
              type="button"
              aria-label={t('dictionary:actions.delete')}
              onClick={() => deletion.ask(snippet.id)}
              className="cursor-pointer rounded-lg p-2 text-muted-foreground hover:bg-muted hover:text-destructive"
            >
              <Trash2 className="h-4 w-4" aria-hidden="true" />
            </button>
          </li>
        ))}
      </ul>
    </ListPageFrame>
  );
}
