// @vitest-environment jsdom
// The community page's display rules over a community value given outright: what shows when, the
// rankings' forms, the welcome after a join and the rankings reloads.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n';
import { AuthContextProvider } from '../../providers/AuthProvider';
import { CommunityContextProvider, getPositionTier, type CommunityContextValue, type RankingEntry, type RankingsResponse } from '../../providers/CommunityProvider';
import { celebration } from '../teams/celebration';
import { CommunityPage } from './CommunityPage';

vi.mock('../../lib/audio/feedback', () => ({ playSuccessSound: () => {} }));

const entry = (position: number, id = `e${position}`): RankingEntry => ({
  id, position, username: `user_${position}`, total_words: 100, avg_wpm: 50, liked_by_user: false, likes_received: 0,
});

let refresh: ReturnType<typeof vi.fn>;
function community(changes: Partial<CommunityContextValue>): CommunityContextValue {
  const position = changes.profile?.position ?? 0;
  return {
    profile: null, rankings: null, isMember: changes.profile !== undefined ? changes.profile !== null : false, isLoading: false,
    position, positionTier: getPositionTier(position), hasNewAchievement: false, achievementPosition: null,
    joinCommunity: vi.fn(), checkUsername: vi.fn(), refreshRankings: refresh as unknown as () => Promise<void>, toggleLike: vi.fn(),
    syncStats: vi.fn(), uploadImage: vi.fn(), dismissAchievement: vi.fn(),
    ...changes,
  };
}
const profile = (id: string, position?: number) => ({ id, username: 'me', position, total_words: 0, avg_wpm: 0, ranking_score: 0 });
const auth = { status: 'authenticated', accessToken: 'token', user: { id: 'u1' } } as never;

function mount(value: CommunityContextValue) {
  const tree = (v: CommunityContextValue) => (
    <MemoryRouter>
      <AuthContextProvider value={auth}>
        <CommunityContextProvider value={v}>
          <CommunityPage />
        </CommunityContextProvider>
      </AuthContextProvider>
    </MemoryRouter>
  );
  const view = render(tree(value));
  return (next: CommunityContextValue) => view.rerender(tree(next));
}

const shown = (selector: string) => [...document.querySelectorAll(selector)].map((element) => element.getAttribute(selector.slice(1, -1)));

beforeEach(() => {
  refresh = vi.fn(async () => {});
  vi.stubGlobal('fetch', () => Promise.reject(new Error('no files here')));
  vi.stubGlobal('IntersectionObserver', class { observe() {} disconnect() {} });
  vi.stubGlobal('matchMedia', () => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
});
afterEach(() => vi.unstubAllGlobals());

describe('the rankings view', () => {
  it.each<[string, RankingsResponse, string, string[], (string | null)[], string[]]>([
    ['places 1 and 5 to 9', { rankings: [1, 5, 6, 7, 8, 9].map((p) => entry(p)) }, 'me', [], ['e5', 'e6', 'e7', 'e8', 'e9'], ['e1', 'e5', 'e6', 'e7', 'e8', 'e9']],
    ['places 2 and 4 without 3', { rankings: [entry(2), entry(4)] }, 'me', ['e2', 'e4'], [], ['e2', 'e4']],
    ['the user at place 3', { rankings: [entry(1), entry(2), entry(3, 'me'), entry(5)] }, 'me', ['me', 'e2'], ['e5'], ['e1', 'e2', 'e5']],
    ['two entries at place 2: the first counts', { rankings: [entry(2, 'a'), entry(2, 'b')] }, 'me', ['a'], [], ['a']],
    ['the user apart, at place 40', { rankings: [entry(5)], user_entry: entry(40, 'me') }, 'me', [], ['e5', 'me'], ['e5']],
    ['the user in the list and sent apart: one row', { rankings: [entry(5), entry(6, 'me'), entry(7)], user_entry: entry(6, 'me') }, 'me', [], ['e5', 'me', 'e7'], ['e5', 'e7']],
    ['the user on the podium and sent apart: no row', { rankings: [entry(2), entry(3, 'me')], user_entry: entry(3, 'me') }, 'me', ['me', 'e2'], [], ['e2']],
  ])('%s', (_what, rankings, own, podium, rows, likeable) => {
    mount(community({ profile: profile(own), rankings }));
    expect(shown('[data-podium-entry]')).toEqual(podium);
    expect(shown('[data-ranking-row]')).toEqual(rows);
    expect(shown('[data-like-button]')).toEqual(likeable);
    expect(document.querySelector('[data-podium]') !== null).toBe(podium.length > 0);
  });

  it('a spinner while the first rankings load, nothing when none came', () => {
    const rerender = mount(community({ profile: profile('me'), isLoading: true }));
    expect(document.querySelector('[data-slot="spinner"]')).not.toBeNull();
    rerender(community({ profile: profile('me') }));
    expect(document.querySelector('[data-page="CommunityPage"]')?.innerHTML).toBe('');
  });
});

const fire = celebration.fire;
let bursts: unknown[];
beforeEach(() => {
  bursts = [];
  celebration.fire = ((options: { particleCount?: number }) => void bursts.push(options.particleCount)) as unknown as typeof fire;
});
// A volley's centre burst follows 200 ms later: it lands in this test's fake, never in the real
// confetti after the test environment is gone.
afterEach(async () => {
  await new Promise((resolve) => setTimeout(resolve, 250));
  celebration.fire = fire;
});

it('a member at mount gets the rankings and no welcome; a join brings the welcome and one volley', async () => {
  const rerender = mount(community({ profile: null }));
  expect(screen.getByRole('heading', { name: 'Join the Community' })).toBeTruthy();
  expect(refresh).not.toHaveBeenCalled();
  fireEvent.click(screen.getByRole('button', { name: 'Join Community' }));
  expect(screen.getByLabelText('Choose a username')).toBeTruthy();
  rerender(community({ profile: profile('me'), rankings: { rankings: [entry(1)] } }));
  expect(screen.getByRole('heading', { name: 'Welcome to the Community!' })).toBeTruthy();
  await act(async () => new Promise((resolve) => setTimeout(resolve, 250)));
  expect(bursts).toEqual([100, 100, 150]);
  const beforeClose = refresh.mock.calls.length;
  fireEvent.click(screen.getByRole('button', { name: 'View Rankings' }));
  expect(screen.getByRole('heading', { name: 'Community Rankings' })).toBeTruthy();
  // The button's own reload and the page's, once the welcome is gone.
  expect(refresh.mock.calls.length - beforeClose).toBe(2);
});

it('a pending achievement shows the celebration before anything else', () => {
  mount(community({ profile: profile('me', 3), rankings: { rankings: [entry(1)] }, hasNewAchievement: true, achievementPosition: 3 }));
  expect(screen.getByText("You've reached Silver!")).toBeTruthy();
  expect(document.querySelector('[data-rankings]')).toBeNull();
});
