// @vitest-environment jsdom
// Both permission screens on the fake desktop: the requests behind Allow, the web view's probe that
// may fail, and what follows once everything is granted.
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import '../../i18n';
import { resetPermissionState, usePermissions } from '../../providers/usePermissions';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop } from '../../test/fakeDesktop';
import { OnboardingPermissionsPage } from '../onboarding/OnboardingPermissionsPage';
import { PermissionsPage } from './PermissionsPage';

let desktop: FakeDesktop;
let microphone: boolean;
beforeEach(() => {
  resetPermissionState();
  desktop = installFakeDesktop();
  microphone = false;
  desktop.respond('check_permissions', () => ({ accessibility_granted: false, microphone_granted: microphone }));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  removeFakeDesktop();
  vi.restoreAllMocks();
});

const commands = () => desktop.calls.map((c) => c.cmd);
const row = () => screen.getByTestId('permission-microphone');

function GateProbe() {
  const { allGranted, isChecking } = usePermissions();
  return <div data-testid="gate" data-granted={!isChecking && allGranted} />;
}

it.each<[string, () => unknown, string[], unknown[]]>([
  ['answers', () => null, ['request_microphone_permission', 'warmup_after_permissions', 'restart_keyboard_capture'], []],
  ['fails to warm up', () => Promise.reject('warm-up busy'), ['request_microphone_permission', 'warmup_after_permissions'],
    ['Failed to reinitialize after permissions:', 'warm-up busy']],
])('the gate page: Allow, a granting check, then warm-up and restart (the native side %s) and the shared re-check', async (_name, warmup, sent, logged) => {
  desktop.respond('request_microphone_permission', () => {
    microphone = true;
    return true;
  });
  desktop.respond('warmup_after_permissions', warmup);
  desktop.respond('restart_keyboard_capture', () => null);
  render(
    <>
      <GateProbe />
      <PermissionsPage />
    </>,
  );
  await waitFor(() => expect(row().dataset.status).toBe('pending'));
  expect(screen.queryByTestId('permission-accessibility')).toBeNull();
  expect(screen.getByText('Voxlane needs a few permissions to work properly on your computer.')).toBeTruthy();
  await userEvent.click(screen.getByRole('button', { name: 'Allow' }));
  // The probe fails here (no media devices in this document) and changes nothing.
  await waitFor(() => expect(screen.getByTestId('gate').dataset.granted).toBe('true'));
  expect(row().dataset.status).toBe('granted');
  expect(screen.getByText('Voxlane can now use your microphone')).toBeTruthy();
  expect(commands().filter((c) => c !== 'check_permissions')).toEqual(sent);
  expect(commands().at(-1)).toBe('check_permissions');
  if (logged.length) expect(console.error).toHaveBeenCalledWith(...logged);
  else expect(console.error).not.toHaveBeenCalled();
  expect(commands()).not.toContain('request_permissions');
});

it('a failed request sets the row back to pending', async () => {
  desktop.respond('request_microphone_permission', () => Promise.reject('no device'));
  render(<PermissionsPage />);
  await userEvent.click(await screen.findByRole('button', { name: 'Allow' }));
  await waitFor(() => expect(row().dataset.status).toBe('pending'));
  expect(screen.getByRole('button', { name: 'Allow' })).toBeTruthy();
});

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>;
}

it('the onboarding step: granted at once, Continue reaches the setup even when the capture fails to start', async () => {
  microphone = true;
  desktop.respond('warmup_after_permissions', () => null);
  desktop.respond('initialize_keyboard_capture', () => Promise.reject('Command initialize_keyboard_capture not found'));
  render(
    <MemoryRouter initialEntries={['/onboarding/permissions']}>
      <Routes>
        <Route path="/onboarding/permissions" element={<OnboardingPermissionsPage />} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
  const next = screen.getByRole('button', { name: 'Continue' });
  await waitFor(() => expect((next as HTMLButtonElement).disabled).toBe(false));
  expect(screen.getByRole('heading').textContent).toBe('Thanks for trusting us,we value your privacy');
  await userEvent.click(next);
  expect((await screen.findByTestId('where')).textContent).toBe('/onboarding/setup');
  expect(commands().filter((c) => c !== 'check_permissions')).toEqual(['warmup_after_permissions', 'initialize_keyboard_capture']);
  expect(console.error).toHaveBeenCalledWith('Failed to initialize after permissions:', 'Command initialize_keyboard_capture not found');
});
