// The community's display rules: picture addresses and figures.
import { describe, expect, it } from 'vitest';
import { getPositionTier } from '../../providers/CommunityProvider';
import { BADGE_TROPHY_COLOURS, TIER_LABELS, formatWords, formatWpm, pictureAddress } from './display';

const BASE = 'https://api.example.test';

describe('pictureAddress', () => {
  it.each([
    [undefined, null],
    ['', null],
    ['/storage/community/u1.jpg', `${BASE}/storage/community/u1.jpg`],
    [`${BASE}/storage/a.jpg`, `${BASE}/storage/a.jpg`],
    ['https://api.example.test:8443/a.jpg', null],
    ['http://api.example.test/a.jpg', null],
    ['https://tracker.example.org/a.jpg', null],
    ['https://api.example.test.evil.org/a.jpg', null],
    ['http:nonsense', null],
  ])('%j gives %j', (image, expected) => {
    expect(pictureAddress(image, BASE)).toBe(expected);
  });

  it('admits the loopback service of a test build and no other port of it', () => {
    expect(pictureAddress('http://127.0.0.1:4100/p.jpg', 'http://127.0.0.1:4100')).toBe('http://127.0.0.1:4100/p.jpg');
    expect(pictureAddress('http://127.0.0.1:4101/p.jpg', 'http://127.0.0.1:4100')).toBeNull();
  });
});

it.each([
  [1, 'platinum', 'Platinum'],
  [2, 'gold', 'Gold'],
  [3, 'silver', 'Silver'],
  [4, 'bronze', 'Bronze'],
  [5, 'numbered', undefined],
  [0, 'numbered', undefined],
])('position %d: tier %j, label %j', (position, tier, label) => {
  expect(getPositionTier(position)).toBe(tier);
  expect(TIER_LABELS[position]).toBe(label);
  expect(BADGE_TROPHY_COLOURS[getPositionTier(position)]).toBeTruthy();
});

it.each([
  [1234567, 'en-US', '1,234,567 words'],
  [1234567, 'de-DE', '1.234.567 words'],
  [0, 'en-US', '0 words'],
])('%d words in %s: %j', (words, locale, text) => expect(formatWords(words, locale)).toBe(text));

it.each([
  [87.5, '88 wpm'],
  [87.49, '87 wpm'],
  [0, '0 wpm'],
])('%d wpm: %j', (wpm, text) => expect(formatWpm(wpm)).toBe(text));
