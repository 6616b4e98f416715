// @vitest-environment jsdom
// The bridge's registration of the auto-learn listeners over mounts, unmounts and a quick remount.
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop } from '../../test/fakeDesktop';
import { AutoLearnBridge } from './AutoLearnBridge';

let desktop: FakeDesktop;
beforeEach(() => {
  desktop = installFakeDesktop();
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  removeFakeDesktop();
  vi.restoreAllMocks();
});

const listeners = () => [desktop.listenerCount('insertion-edit-detected'), desktop.listenerCount('text-insertion-tracked')];
const settle = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

it.each([
  ['mounted', false, false, [1, 1]],
  ['unmounted before the registration completed', true, false, [0, 0]],
  ['unmounted early, another bridge mounted meanwhile', true, true, [1, 1]],
])('%s: listeners as expected once it completes, none after the last unmount', async (_, unmountEarly, remount, expected) => {
  desktop.holdListens = true;
  const first = render(<AutoLearnBridge>page</AutoLearnBridge>);
  expect(first.container.textContent).toBe('page');
  if (unmountEarly) first.unmount();
  const second = remount ? render(<AutoLearnBridge>page</AutoLearnBridge>) : undefined;
  await act(async () => desktop.releaseListens());
  await settle();
  await settle();
  expect(listeners()).toEqual(expected);
  if (!unmountEarly) first.unmount();
  second?.unmount();
  await settle();
  expect(listeners()).toEqual([0, 0]);
  // The frame returns: a fresh registration.
  const again = render(<AutoLearnBridge>page</AutoLearnBridge>);
  await settle();
  expect(listeners()).toEqual([1, 1]);
  again.unmount();
});

it('a learned word becomes the overlay notice while mounted', async () => {
  const { setAutoLearnNotifier, notifyCorrectionLearned } = await import('../autoLearn');
  const view = render(<AutoLearnBridge>page</AutoLearnBridge>);
  await settle();
  notifyCorrectionLearned('sara', 'Sarah');
  expect(desktop.emitted).toEqual([{ event: 'overlay:auto-learn-notification', payload: { original: 'sara', corrected: 'Sarah' } }]);
  view.unmount();
  notifyCorrectionLearned('jon', 'john');
  expect(desktop.emitted).toHaveLength(1);
  setAutoLearnNotifier(null);
});
