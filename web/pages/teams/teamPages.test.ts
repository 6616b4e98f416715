// @vitest-environment jsdom
// The team pages' figures, role table, sidebar-card dismissal and address import.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as XLSX from 'xlsx';
import type { TeamMember } from '../../api/teams';
import { addressesFromSpreadsheet, addressesFromText, mergeImported } from './importAddresses';
import { TEAM_CARD_DISMISSED_KEY, dismissTeamCard, readTeamCardDismissed } from '../../components/teams/teamCardDismissal';
import { formatTimeSaved } from './teamFormat';
import { hasRowMenu, listedMembers, switchedRole } from './teamRoles';
import { validAddresses } from './InviteMembersPage';

it.each([
  [0, '0s'], [40, '48s'], [49, '59s'], [50, '1m'], [100, '2m'], [51, '1m 1s'],
  [2499, '49m 59s'], [2500, '50m'], [2999, '59m 59s'], [3000, '1h'], [3100, '1h 2m'], [6000, '2h'],
])('formatTimeSaved(%i) is %s', (words, text) => expect(formatTimeSaved(words)).toBe(text));

describe('the role table', () => {
  const members: TeamMember[] = [
    { id: 'm-o', user_id: 'owner', email: 'o@x.co', role: 'owner' },
    { id: 'm-a', user_id: 'admin', email: 'a@x.co', role: 'admin' },
    { id: 'm-b', user_id: 'admin2', email: 'b@x.co', role: 'admin' },
    { id: 'm-m', user_id: 'member', email: 'm@x.co', role: 'member' },
  ];
  it.each([
    ['owner', ['m-o', 'm-a', 'm-b', 'm-m'], ['m-a', 'm-b', 'm-m']],
    ['admin', ['m-o', 'm-a'], []],
    ['member', ['m-o', 'm-m'], []],
  ])('%s: listed rows and rows with a menu', (role, listed, withMenu) => {
    const rows = listedMembers(members, role, role);
    expect(rows.map((m) => m.id)).toEqual(listed);
    expect(rows.filter((m) => hasRowMenu(m, role, role)).map((m) => m.id)).toEqual(withMenu);
  });
  it('switches only between admin and member', () => {
    expect(switchedRole(switchedRole('member'))).toBe('member');
    expect(switchedRole('admin')).toBe('member');
  });
});

describe('the sidebar card dismissal', () => {
  const NOW = Date.UTC(2026, 5, 1);
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers({ now: NOW });
  });
  afterEach(() => vi.useRealTimers());

  it('stays dismissed for 30 days, then the key is removed', () => {
    expect(readTeamCardDismissed()).toBe(false);
    dismissTeamCard();
    expect(localStorage.getItem(TEAM_CARD_DISMISSED_KEY)).toBe(String(NOW + 2_592_000_000));
    vi.setSystemTime(NOW + 2_592_000_000);
    expect(readTeamCardDismissed()).toBe(true);
    vi.setSystemTime(NOW + 2_592_000_001);
    expect(readTeamCardDismissed()).toBe(false);
    expect(localStorage.getItem(TEAM_CARD_DISMISSED_KEY)).toBeNull();
  });
  it.each([['garbage'], ['']])('a stored %j counts as not dismissed and is removed', (stored) => {
    localStorage.setItem(TEAM_CARD_DISMISSED_KEY, stored);
    expect(readTeamCardDismissed()).toBe(false);
    expect(localStorage.getItem(TEAM_CARD_DISMISSED_KEY)).toBeNull();
  });
  it('storage that cannot be read counts as not dismissed', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(readTeamCardDismissed()).toBe(false);
    vi.restoreAllMocks();
  });
});

it('the invite page keeps trimmed, lower-cased valid addresses in order, duplicates too', () => {
  expect(validAddresses([' Ada@Example.COM ', 'no-dot@host', '', 'ada@example.com', 'b c@x.io'])).toEqual([
    'ada@example.com', 'ada@example.com',
  ]);
});

describe('the import', () => {
  it.each([
    ['separators on one line', 'Ada Lovelace;"Ada@Example.com";bo@x.io', ['ada@example.com', 'bo@x.io']],
    ['commas, tabs and quotes', "'cy@x.io',\tdee@x.io , \"eve@x.io'", ['cy@x.io', 'dee@x.io', 'eve@x.io']],
    ['runs of line breaks', 'a@x.io\r\n\r\n\nb@x.io\rc@x.io\n', ['a@x.io', 'b@x.io', 'c@x.io']],
    ['values without "@" or "."', 'name,email\nplain text\nuser@localhost\n@.', ['@.']],
    ['nothing', '', []],
  ])('text: %s', (_, text, found) => expect(addressesFromText(text)).toEqual(found));

  it.each([
    ['blank rows drop, new ones follow', ['', 'Typed@X.io', ' '], ['typed@x.io', 'new@x.io', 'new@x.io'], ['Typed@X.io', 'new@x.io'], 2],
    ['the same file twice adds nothing', ['a@x.io', 'b@x.io'], ['a@x.io', 'b@x.io'], ['a@x.io', 'b@x.io'], 2],
  ])('merge: %s', (_, rows, found, after, removed) => {
    expect(mergeImported(rows, found)).toEqual({ rows: after, removed });
  });

  it.each([['xlsx'], ['biff8']] as const)('a %s spreadsheet: cells of the first sheet, trimmed and lower-cased', async (bookType) => {
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['Name', 'Email'], ['Ada', ' Ada@Example.com '], [42, 'bo@x.io'], ['x@y', null]]), 'People');
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['other@x.io']]), 'Second');
    const bytes = XLSX.write(book, { type: 'array', bookType }) as ArrayBuffer;
    expect(await addressesFromSpreadsheet(bytes)).toEqual(['ada@example.com', 'bo@x.io']);
  });
});
