import { describe, expect, it } from 'vitest';
import {
  buildSurveyRecord,
  emptyAnswers,
  isAnswered,
  pickSource,
  toggleTypingApp,
  type SurveyAnswers,
  type SurveyQuestion,
  type TypingApp,
} from './survey';

const answers = (patch: Partial<SurveyAnswers>): SurveyAnswers => ({ ...emptyAnswers, ...patch });
const pickApps = (apps: TypingApp[]) => apps.reduce(toggleTypingApp, emptyAnswers).typingApps;

describe('the survey record', () => {
  it.each<[string, Partial<SurveyAnswers>, ReturnType<typeof buildSurveyRecord>]>([
    ['a social network, a typed profession, typed apps in picking order',
      { source: 'socialMedia', network: 'instagram', profession: 'other', professionDetail: 'Pilot', typingApps: ['email', 'other'], typingDetail: 'Terminal' },
      { discovery_source: 'socialMedia', discovery_source_detail: 'instagram', profession: 'Pilot', typing_apps: ['email', 'Terminal'] }],
    ['another network goes out as typed, spaces and all',
      { source: 'socialMedia', network: 'other', networkDetail: ' Mastodon ', profession: 'developer', typingApps: ['coding'] },
      { discovery_source: 'socialMedia', discovery_source_detail: ' Mastodon ', profession: 'developer', typing_apps: ['coding'] }],
    ['another source sends its text',
      { source: 'other', sourceDetail: 'A poster', profession: 'student', typingApps: ['notes'] },
      { discovery_source: 'other', discovery_source_detail: 'A poster', profession: 'student', typing_apps: ['notes'] }],
    ['any other source sends no detail, even with texts left from before',
      { source: 'friend', sourceDetail: 'left', networkDetail: 'over', profession: 'legal', typingApps: ['other', 'email'], typingDetail: 'Shell' },
      { discovery_source: 'friend', discovery_source_detail: null, profession: 'legal', typing_apps: ['Shell', 'email'] }],
  ])('%s', (_name, patch, record) => {
    expect(buildSurveyRecord(answers(patch))).toEqual(record);
  });

  it.each<[TypingApp[], TypingApp[]]>([
    [['notes', 'coding', 'notes'], ['coding']],
    [['other', 'email'], ['other', 'email']],
    [['email', 'posts', 'aiChat'], ['email', 'posts', 'aiChat']],
  ])('picking %j keeps %j', (clicks, kept) => {
    expect(pickApps(clicks)).toEqual(kept);
  });

  it('picking another source drops the network; coming back shows none picked', () => {
    let a = pickSource(emptyAnswers, 'socialMedia');
    a = { ...a, network: 'tiktok', networkDetail: 'kept' };
    a = pickSource(pickSource(a, 'friend'), 'socialMedia');
    expect([a.network, a.networkDetail]).toEqual([null, 'kept']);
    expect(isAnswered('discovery', a)).toBe(false);
  });
});

describe('when Continue is allowed', () => {
  it.each<[SurveyQuestion, Partial<SurveyAnswers>, boolean]>([
    ['discovery', {}, false],
    ['discovery', { source: 'youtube' }, true],
    ['discovery', { source: 'socialMedia' }, false],
    ['discovery', { source: 'socialMedia', network: 'reddit' }, true],
    ['discovery', { source: 'socialMedia', network: 'other', networkDetail: '   ' }, false],
    ['discovery', { source: 'socialMedia', network: 'other', networkDetail: ' x ' }, true],
    ['discovery', { source: 'other', sourceDetail: '\t' }, false],
    ['discovery', { source: 'other', sourceDetail: 'TV' }, true],
    ['profession', {}, false],
    ['profession', { profession: 'design' }, true],
    ['profession', { profession: 'other', professionDetail: ' ' }, false],
    ['profession', { profession: 'other', professionDetail: 'Pilot' }, true],
    ['typing', {}, false],
    ['typing', { typingApps: ['email'] }, true],
    ['typing', { typingApps: ['email', 'other'], typingDetail: '  ' }, false],
    ['typing', { typingApps: ['other'], typingDetail: 'Terminal' }, true],
  ])('%s with %j: %s', (question, patch, allowed) => {
    expect(isAnswered(question, answers(patch))).toBe(allowed);
  });
});
