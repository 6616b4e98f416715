// A signed-in web interface on the real program: the account's tokens written into the key-value
// store file the session reads at start, then the main page loaded again.

// who: a stand-in account ({ access_token, refresh_token }); the tokens count as an hour fresh.
export async function storeTokens(s, who) {
  await s.call('plugin:store|load', { path: '.auth.dat' });
  await s.call('plugin:store|set', { path: '.auth.dat', key: 'tokens', value: {
    accessToken: who.access_token, refreshToken: who.refresh_token, expiresAt: Date.now() + 3_600_000 } });
  await s.call('plugin:store|save', { path: '.auth.dat' });
}

// page: the screen (data-page) the signed-in start shows, waited for when given.
export async function signInAndReload(s, who, { page } = {}) {
  await storeTokens(s, who);
  await s.navigate(null, { page });
}
