// A signed-in session for the page tests: a stand-in account whose tokens sit in the fake bridge's
// store file, and the native answers the application gate needs (a present microphone unless told).
export const granted = { accessibility_granted: true, microphone_granted: true };
export const missing = { accessibility_granted: true, microphone_granted: false };

export async function signedIn(standin, { email = 'user@example.com', onboarded = true, permissions = granted, responses = {}, settings } = {}) {
  const account = await standin.account({ email, onboarded });
  const tokens = { accessToken: account.access_token, refreshToken: account.refresh_token, expiresAt: Date.now() + 3_600_000 };
  const bridge = {
    stores: { '.auth.dat': { tokens } },
    settings,
    responses: {
      auth_set_token: { value: null },
      check_permissions: { value: permissions },
      initialize_keyboard_capture: { value: null },
      restart_keyboard_capture: { value: null },
      warmup_after_permissions: { value: null },
      request_microphone_permission: { value: true },
      ...responses,
    },
  };
  return { account, bridge };
}
