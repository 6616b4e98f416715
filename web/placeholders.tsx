// Stand-ins for the providers, gates, layout and pages that later work fills in. Each keeps the name
// and the place of the real one: a provider renders its children and its hook answers a value of the
// real shape; a gate lets its child routes through; a page is an empty element naming itself. Each
// is replaced by moving its name to the real module and importing it from there.
// The team provider is real; its names stay reachable here for code written while it was a
// placeholder.
export { TeamContextProvider, TeamProvider, useTeam, type TeamValue } from './providers/TeamProvider';

// The community provider is real; its names stay reachable here for code written while it was a
// placeholder.
export { CommunityProvider, useCommunity } from './providers/CommunityProvider';

function page(name: string) {
  const Page = () => <div data-page={name} />;
  Page.displayName = name;
  return Page;
}

export const DictionaryPage = page('DictionaryPage');
export const SnippetsPage = page('SnippetsPage');
export const StylePage = page('StylePage');
export const NotesPage = page('NotesPage');
export const StatisticsPage = page('StatisticsPage');
export const CommunityPage = page('CommunityPage');
