// @vitest-environment jsdom
import { act, render, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import '../../i18n';
import * as autoLearn from '../../lib/autoLearn';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop } from '../../test/fakeDesktop';
import { deferred } from '../../test/fakeService';
import { AutoLearnInitializer } from './AppInitializers';
import { AUTH_REQUIRED_EVENT, AuthRequiredToast } from './AuthRequiredToast';

let desktop: FakeDesktop;
beforeEach(() => {
  desktop = installFakeDesktop();
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  removeFakeDesktop();
  vi.restoreAllMocks();
});

it('auto-learn: a clean-up that arrives after the unmount is called at once, the callback is cleared', async () => {
  const registration = deferred<() => void>();
  const cleanup = vi.fn();
  vi.spyOn(autoLearn, 'initAutoLearn').mockReturnValue(registration.promise);
  const installed = vi.spyOn(autoLearn, 'setAutoLearnNotifier');
  const view = render(<AutoLearnInitializer>page</AutoLearnInitializer>);
  view.unmount();
  expect(installed.mock.calls.at(-1)).toEqual([null]);
  expect(cleanup).not.toHaveBeenCalled();
  await act(async () => registration.resolve(cleanup));
  expect(cleanup).toHaveBeenCalledTimes(1);
});

it('auto-learn: while mounted the callback tells the overlay; the unmount disposes of the registration', async () => {
  const cleanup = vi.fn(() => {
    throw new Error('already gone');
  });
  vi.spyOn(autoLearn, 'initAutoLearn').mockResolvedValue(cleanup);
  const view = render(<AutoLearnInitializer>page</AutoLearnInitializer>);
  await waitFor(() => expect(console.log).toHaveBeenCalledWith('[AutoLearn] Initialized auto-learning system successfully'));
  autoLearn.notifyCorrectionLearned('teh', 'the');
  expect(desktop.emitted).toEqual([{ event: 'overlay:auto-learn-notification', payload: { original: 'teh', corrected: 'the' } }]);
  view.unmount();
  expect(cleanup).toHaveBeenCalledTimes(1);
  autoLearn.notifyCorrectionLearned('a', 'b');
  expect(desktop.emitted).toHaveLength(1);
});

it('the auth-required toast removes a listener whose registration completes after the unmount', async () => {
  desktop.holdListens = true;
  const view = render(<AuthRequiredToast />);
  view.unmount();
  await act(async () => desktop.releaseListens());
  await waitFor(() => expect(desktop.listenerCount(AUTH_REQUIRED_EVENT)).toBe(0));
});
