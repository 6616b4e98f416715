import crypto from 'node:crypto';

// Which of the routes' maps the database keeps, and the import of the state file that the service
// wrote before it had one.
const USER_STORES = {
  transcriptions: { sortKey: 'timestamp', changedKey: 'updated_at' },
  notes: { sortKey: 'created_at', changedKey: 'updated_at' },
  dictionary: {},
  snippets: {},
};
const ACCOUNT_MAPS = ['access', 'refresh', 'current', 'usedFamilies'];
const GLOBAL_MAPS = ['community', 'likes', 'pictures', 'training'];
const TEAM_MAPS = ['teams', 'invitations', 'stats'];

// Puts the database's maps in place of the in-memory ones of `accounts` and `webData`.
export function bindStore(store, accounts, webData) {
  accounts.users = store.accountsMap();
  for (const name of ACCOUNT_MAPS) {
    accounts[name] = store.map(`accounts.${name}`);
    store.loadStore(`accounts.${name}`, () => accounts[name]);
  }
  accounts.usedRefresh = store.setOf('accounts.usedRefresh');
  const mailbox = store.doc('mailbox', []);
  Object.defineProperty(accounts, 'mailbox', { get: mailbox.get, set: mailbox.set, configurable: true });

  webData.of = (userId) => {
    if (!webData.users.has(userId))
      webData.users.set(userId, Object.fromEntries(Object.entries(USER_STORES).map(([name, options]) => [name, store.map(name, userId, options)])));
    return webData.users.get(userId);
  };
  for (const name of Object.keys(USER_STORES)) store.loadStore(name, (owner) => webData.of(owner)[name]);
  for (const name of GLOBAL_MAPS) {
    webData[name] = store.map(name);
    store.loadStore(name, () => webData[name]);
  }
  webData.audio = store.recordingsMap();
  const teams = {};
  for (const name of TEAM_MAPS) {
    teams[name] = store.map(`teams.${name}`);
    store.loadStore(`teams.${name}`, () => teams[name]);
  }
  const next = store.doc('teams.next', 1);
  Object.defineProperty(teams, 'next', { get: next.get, set: next.set, enumerable: true });
  webData.teams = teams;
}

const copyInto = (target, source) => {
  for (const [key, value] of source ?? []) target.set(key, value);
};

// The saved state ({ secret, accounts, webData } as local_state.mjs reads it) into the bound maps.
export function importState(saved, accounts, webData) {
  const a = saved.accounts ?? {};
  copyInto(accounts.users, a.users);
  for (const name of ['access', 'current']) copyInto(accounts[name], a[name]);
  // Refresh tokens were kept verbatim; now as their hashes, each its own session family.
  for (const [token, userId] of a.refresh ?? []) accounts.refresh.set(accounts.refreshKey(token), { user: userId, family: crypto.randomUUID() });
  for (const token of a.usedRefresh ?? []) accounts.usedRefresh.add(accounts.refreshKey(token));
  // Codes of the old file were kept readable; they are not carried over, and a new one is asked for.
  const w = saved.webData ?? {};
  for (const [userId, stores] of w.users ?? []) for (const name of Object.keys(USER_STORES)) copyInto(webData.of(userId)[name], stores[name]);
  for (const name of GLOBAL_MAPS) copyInto(webData[name], w[name]);
  copyInto(webData.audio, w.audio);
  if (w.teams) {
    for (const name of TEAM_MAPS) copyInto(webData.teams[name], w.teams[name]);
    webData.teams.next = w.teams.next ?? 1;
  }
}
