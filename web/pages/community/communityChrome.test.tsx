// @vitest-environment jsdom
// The header badge's shine rules and the celebration of a climb, over a community value given
// outright and fake timers.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n';
import { CommunityContextProvider, getPositionTier, type CommunityContextValue } from '../../providers/CommunityProvider';
import { celebration } from '../teams/celebration';
import { AchievementCelebration } from './AchievementCelebration';
import { CommunityBadge } from './CommunityBadge';

const sounds = vi.hoisted(() => ({ played: 0 }));
vi.mock('../../lib/audio/feedback', () => ({ playSuccessSound: () => void sounds.played++ }));

function community(changes: Partial<CommunityContextValue>): CommunityContextValue {
  const position = changes.position ?? 0;
  return {
    profile: null, rankings: null, isMember: true, isLoading: false, position, positionTier: getPositionTier(position),
    hasNewAchievement: false, achievementPosition: null,
    joinCommunity: vi.fn(), checkUsername: vi.fn(), refreshRankings: vi.fn(), toggleLike: vi.fn(), syncStats: vi.fn(),
    uploadImage: vi.fn(), dismissAchievement: vi.fn(),
    ...changes,
  };
}

function Path() {
  return <p data-testid="path">{useLocation().pathname}</p>;
}

function mount(element: React.ReactNode, value: CommunityContextValue) {
  const tree = (v: CommunityContextValue) => (
    <MemoryRouter initialEntries={['/notes']}>
      <CommunityContextProvider value={v}>{element}</CommunityContextProvider>
      <Path />
    </MemoryRouter>
  );
  const view = render(tree(value));
  return { rerender: (next: CommunityContextValue) => view.rerender(tree(next)) };
}

const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const shining = () => document.querySelector('[data-community-badge]')?.getAttribute('data-shining');

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('fetch', () => Promise.reject(new Error('no files here')));
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('CommunityBadge', () => {
  it('a non-member is invited; a member sees the place, in the numbered colour without one', () => {
    const { rerender } = mount(<CommunityBadge />, community({ isMember: false }));
    expect(screen.getByRole('button').textContent).toBe('Join');
    rerender(community({ position: 0 }));
    expect(screen.getByRole('button').textContent).toBe('#0');
    expect(document.querySelector('[data-tier]')?.getAttribute('data-tier')).toBe('numbered');
  });

  it.each([
    ['from 0 (just loaded) to 9', [9], false],
    ['from 12 to 9', [12, 9], true],
    ['from 9 to 12', [9, 12], false],
    ['from 9 to 0', [9, 0], false],
  ])('%s: shine %s', async (_what, positions, shines) => {
    const { rerender } = mount(<CommunityBadge />, community({ position: 0 }));
    for (const position of positions) rerender(community({ position }));
    expect(shining()).toBe(String(shines));
    await wait(4999);
    expect(shining()).toBe(String(shines));
    await wait(1);
    expect(shining()).toBe('false');
  });

  it('a second improvement starts the five seconds over; a click ends them and opens the page', async () => {
    const { rerender } = mount(<CommunityBadge />, community({ position: 12 }));
    rerender(community({ position: 9 }));
    await wait(3000);
    rerender(community({ position: 7 }));
    await wait(3000);
    expect(shining()).toBe('true');
    fireEvent.click(screen.getByRole('button'));
    expect([shining(), screen.getByTestId('path').textContent]).toEqual(['false', '/community']);
  });

  it('a waiting achievement keeps it shining, also through a click', async () => {
    mount(<CommunityBadge />, community({ position: 3, hasNewAchievement: true, achievementPosition: 3 }));
    fireEvent.click(screen.getByRole('button'));
    await wait(10_000);
    expect(shining()).toBe('true');
  });
});

describe('AchievementCelebration', () => {
  it('shows nothing without a position; with one: the tier, the sound, one confetti volley, and the way on', async () => {
    const bursts: unknown[] = [];
    const fire = celebration.fire;
    celebration.fire = ((options: { particleCount?: number }) => void bursts.push(options.particleCount)) as unknown as typeof fire;
    try {
      const dismiss = vi.fn();
      const { rerender } = mount(<AchievementCelebration />, community({}));
      expect(document.querySelector('[data-achievement-celebration]')).toBeNull();
      rerender(community({ hasNewAchievement: true, achievementPosition: 4, dismissAchievement: dismiss }));
      await wait(200);
      expect(screen.getByText("You've reached Bronze!")).toBeTruthy();
      expect([sounds.played, bursts]).toEqual([1, [100, 100, 150]]);
      expect(document.querySelector('[data-trophy-animation="4"]')).not.toBeNull();
      fireEvent.click(screen.getByRole('button', { name: 'Continue to Community' }));
      expect([dismiss.mock.calls.length, screen.getByTestId('path').textContent]).toEqual([1, '/community']);
    } finally {
      celebration.fire = fire;
    }
  });
});
