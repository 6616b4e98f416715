import { describe, expect, it } from 'vitest';
import { parseAppContext } from './parseAppContext';

describe('parseAppContext', () => {
  it.each<[string, string | null | undefined]>([
    ['absent', undefined],
    ['null', null],
    ['empty', ''],
    ['spaces', '   '],
    ['not JSON', 'chrome'],
    ['cut off', '{"app_name": "Slack"'],
    ['JSON null', 'null'],
    ['a number', '42'],
    ['a string', '"Slack"'],
    ['an array', '[{"app_name": "Slack"}]'],
  ])('gives none for %s', (_, text) => {
    expect(parseAppContext(text)).toBeUndefined();
  });

  it.each<[string, string, object]>([
    [
      'a full context',
      '{"app_name":"chrome","app_id":"google-chrome","detected_app_name":"Gmail",' +
        '"favicon_path":"/f/gmail.png","style_category":"email"}',
      {
        app_name: 'chrome',
        app_id: 'google-chrome',
        detected_app_name: 'Gmail',
        favicon_path: '/f/gmail.png',
        style_category: 'email',
      },
    ],
    [
      'null fields and unknown keys kept',
      '{"detected_app_name":null,"window_title":"Inbox"}',
      { detected_app_name: null, window_title: 'Inbox' },
    ],
    ['an empty object', '{}', {}],
    [
      'fields of the wrong type dropped',
      '{"app_name":5,"app_id":{"x":1},"detected_app_name":["Gmail"],"favicon_path":true,' +
        '"style_category":"bogus","url":"https://x"}',
      { url: 'https://x' },
    ],
  ])('reads %s', (_, text, context) => {
    expect(parseAppContext(text)).toEqual(context);
  });
});
