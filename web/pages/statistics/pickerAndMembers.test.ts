// The range picker's selection rules and grid, and how members are named, ordered and ranked.
import i18next from 'i18next';
import { beforeAll, describe, expect, it } from 'vitest';
import en from '../../i18n/locales/en/statistics.json';
import { calendarDays, longDate, monthTitle, shortDate } from './dateText';
import { memberLabel, rankContributors, scopeLabel, selectorOrder } from './memberLabels';
import { inRange, pressDay, type RangeSelection } from './rangeSelection';
import { TEAM_SCOPE, type MemberStat } from './statisticsSummary';

const day = (d: number) => new Date(2025, 2, d);
const sel = (start: number | null, end: number | null = null): RangeSelection => ({
  start: start === null ? null : day(start),
  end: end === null ? null : day(end),
  hovered: null,
});

describe('pressDay', () => {
  // [case, before, pressed, after]
  const cases: [string, RangeSelection, number, RangeSelection][] = [
    ['nothing chosen: the start', sel(null), 9, sel(9)],
    ['both ends set: a new start', sel(3, 12), 20, sel(20)],
    ['a start only, a later day: the end', sel(3), 12, sel(3, 12)],
    ['a start only, the same day: the end', sel(3), 3, sel(3, 3)],
    ['a start only, an earlier day: the new start', sel(10), 4, sel(4)],
  ];
  it.each(cases)('%s', (_, before, pressed, after) =>
    expect(pressDay({ ...before, hovered: day(25) }, day(pressed))).toEqual(after),
  );

  it('counts a day in the range from the start to the end, or to the start alone', () => {
    const within = (start: number | null, end: number | null) =>
      [1, 2, 3, 4, 5].filter((d) => inRange(day(d), start === null ? null : day(start), end === null ? null : day(end)));
    expect([within(2, 4), within(3, null), within(null, 4), within(4, 2)]).toEqual([[2, 3, 4], [3], [], []]);
  });
});

describe('the dialog\'s dates', () => {
  it('writes English month names and fills whole Monday weeks', () => {
    expect([shortDate(day(7)), longDate(day(7)), monthTitle(day(1))]).toEqual(['Mar 7', 'Mar 7, 2025', 'March 2025']);
    // March 2025 begins on a Saturday and ends on a Monday; June 2025 begins on a Sunday and ends on a Monday.
    const span = (month: Date) => calendarDays(month).map((d) => `${d.getMonth() + 1}/${d.getDate()}`);
    expect([span(day(1)).length, span(day(1))[0], span(day(1)).at(-1)]).toEqual([42, '2/24', '4/6']);
    expect([span(new Date(2025, 5, 1))[0], span(new Date(2025, 5, 1)).at(-1)]).toEqual(['5/26', '7/6']);
    expect(span(new Date(2027, 1, 1))).toHaveLength(28); // February 2027: Monday the 1st to Sunday the 28th
  });
});

describe('member labels, order and ranking', () => {
  const t = i18next.createInstance();
  beforeAll(() => t.init({ lng: 'en', resources: { en: { statistics: en } }, defaultNS: 'statistics' }));
  const member = (userId: string, name: string | null, email: string | null, words = 0): MemberStat => ({
    userId, name, email, words, dictations: 0, savedSeconds: 0,
  });
  const members = [
    member('u-zoe', 'Zoë', 'zoe@example.com', 40),
    member('u-anon', null, null, 90),
    member('me', null, 'me@example.com', 90),
    member('u-eli', 'Éli', null, 0),
    member('u-ada', 'ada', 'ada@example.com', 120),
  ];

  it('names each scope', () => {
    const label = (scope: string, list = members) => scopeLabel(scope, list, 'me', t.t);
    expect([label(TEAM_SCOPE), label('me'), label('u-zoe'), label('u-anon'), label('u-eli'), label('gone')]).toEqual([
      'Whole team', 'You — me@example.com', 'Zoë', 'u-anon', 'Éli', 'Unknown member',
    ]);
    expect(memberLabel(member('me', 'Dana', 'd@x'), 'me', t.t)).toBe('You — Dana');
    expect(memberLabel(member('me', null, null), 'me', t.t)).toBe('You — ');
  });

  it('lists the user first, then the others by name in the collation, nameless first', () => {
    expect(selectorOrder(members, 'me', 'en').map((m) => m.userId)).toEqual(['me', 'u-anon', 'u-ada', 'u-eli', 'u-zoe']);
  });

  it('ranks members with words, most first, ties in the service\'s order', () => {
    expect(rankContributors(members).map((m) => m.userId)).toEqual(['u-ada', 'u-anon', 'me', 'u-zoe']);
  });
});
