// The home page's history slot. The page renews the list by giving it a new key; until the history
// list is in place this is an empty panel that shows which key it was made under.
export interface HomeHistoryProps {
  historyKey: string;
  onCopy(text: string): void;
}

export function HomeHistory({ historyKey }: HomeHistoryProps) {
  return <div className="h-full" data-history-list data-history-key={historyKey} />;
}
