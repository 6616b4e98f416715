import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  anonymizeFields,
  anonymizeText,
  detectPii,
  detectPiiUnbounded,
  resetReplacementCache,
  setRandomSource,
  type PiiType,
} from './anonymizer';
import {
  EMAIL_ADDRESSES,
  FIRST_NAMES,
  FULL_NAMES,
  LAST_NAMES,
  PHONE_NUMBERS,
  STREET_ADDRESSES,
} from './fictionalValues';

// A small seeded generator, so that every run invents the same values.
function seeded(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

beforeEach(() => {
  setRandomSource(seeded(42));
  resetReplacementCache();
});
afterEach(() => setRandomSource());

const oneOf = (list: readonly string[]) => (value: string) => list.includes(value);
const firstNameForm = (value: string) => FIRST_NAMES.map((n) => n.toLowerCase()).includes(value.toLowerCase());

describe('the invented values', () => {
  it.each([
    ['e-mail addresses', EMAIL_ADDRESSES, 180, 180],
    ['first names', FIRST_NAMES, 142, 131],
    ['last names', LAST_NAMES, 127, 110],
    ['full names', FULL_NAMES, 50, 50],
    ['phone numbers', PHONE_NUMBERS, 99, 98],
    ['street addresses', STREET_ADDRESSES, 83, 83],
  ])('%s: %i entries, %i distinct', (_what, list, size, distinct) => {
    expect(list).toHaveLength(size);
    expect(new Set(list).size).toBe(distinct);
  });

  it('are of their kinds\' forms', () => {
    expect(EMAIL_ADDRESSES.every((e) => /^[a-z0-9._]+@[a-z0-9.-]+\.[a-z]{2,}$/.test(e))).toBe(true);
    expect(FULL_NAMES.every((n) => /^\S+ \S+$/.test(n))).toBe(true);
    expect(FIRST_NAMES.concat(LAST_NAMES).every((n) => /^\S+$/.test(n))).toBe(true);
    expect(PHONE_NUMBERS.filter((p) => /555/.test(p)).length).toBeGreaterThanOrEqual(40);
    expect(STREET_ADDRESSES.every((a) => !a.includes('\n') && /\d/.test(a))).toBe(true);
  });
});

describe('anonymizeText', () => {
  // text, the kinds found, a check of each stand-in (in order), what stays around them
  const cases: [string, string, PiiType[], ((value: string) => boolean)[], string[]][] = [
    ['an e-mail address', 'Write to ada.lovelace@example.org today.', ['email'], [oneOf(EMAIL_ADDRESSES)], ['Write to ', ' today.']],
    ['a dashed number', 'Call 212-555-0187 now', ['phone'], [oneOf(PHONE_NUMBERS)], ['Call ', ' now']],
    ['a greeting with one name', 'Hello Margaret, how are you?', ['name'], [firstNameForm], ['Hello ', ', how are you?']],
    ['a self-introduction', 'My name is Grace Hopper and I code.', ['name'], [oneOf(FULL_NAMES)], ['My name is ', ' and I code.']],
    ['a title with two names', 'Dr. Alan Turing arrived.', ['name'], [oneOf(FULL_NAMES)], ['Dr. ', ' arrived.']],
    ['a German letter opening', 'Sehr geehrter Herr Müller, danke.', ['name'], [firstNameForm], ['Sehr geehrter Herr ', ', danke.']],
    ['a US street address', 'Ship it to 42 Evergreen Terrace, Springfield, OR 97403 please', ['address'],
      [oneOf(STREET_ADDRESSES)], ['Ship it to ', ' please']],
    ['a German address', 'Ich wohne in Hauptstraße 5, 10115 Berlin.', ['address'], [oneOf(STREET_ADDRESSES)], ['Ich wohne in ', '.']],
    ['a year-month-day date', 'Due 2023-11-05.', ['date'],
      [(v) => /^202[0-4]-(0[1-9]|1[0-2])-(0[1-9]|1\d|2[0-8])$/.test(v)], ['Due ', '.']],
    ['a month-day-year date with slashes', 'Born 07/14/1990 here', ['date'], [(v) => /^\d{2}\/\d{2}\/202[0-4]$/.test(v)], ['Born ', ' here']],
    ['a dotted date', 'Am 14.07.1990 war', ['date'], [(v) => /^\d{2}\.\d{2}\.202[0-4]$/.test(v)], ['Am ', ' war']],
    ['a written date', 'on March 3, 2021 we', ['date'], [(v) => /^[A-Z][a-z]+ \d{1,2}, 202[0-4]$/.test(v)], ['on ', ' we']],
    ['a day-month date', 'on 3 March 2021 we', ['date'], [(v) => /^\d{1,2} [A-Z][a-z]+ 202[0-4]$/.test(v)], ['on ', ' we']],
    ['a one-digit month with slashes', 'on 7/4/1999 we', ['date'], [(v) => /^[A-Z][a-z]+ \d{1,2}, 202[0-4]$/.test(v)], ['on ', ' we']],
    ['a social-security number', 'SSN 123 45 6789 ok', ['ssn'], [(v) => /^\d{3}-\d{2}-\d{4}$/.test(v)], ['SSN ', ' ok']],
    ['a dashed card number', 'card 4111-1111-1111-1111 ok', ['creditCard'], [(v) => /^\d{4}-\d{4}-\d{4}-\d{4}$/.test(v)], ['card ', ' ok']],
    ['a spaced card number', 'card 4111 1111 1111 1111 ok', ['creditCard'], [(v) => /^\d{4} \d{4} \d{4} \d{4}$/.test(v)], ['card ', ' ok']],
    ['a fifteen-digit card number', 'card 3782 822463 10005 ok', ['creditCard'], [(v) => /^\d{4} \d{4} \d{4} \d{4}$/.test(v)], ['card ', ' ok']],
    ['a card number in one run', 'card 4111111111111111 ok', ['creditCard'], [(v) => /^\d{16}$/.test(v)], ['card ', ' ok']],
  ];

  it.each(cases)('replaces %s with a stand-in of its form', (_what, text, types, checks, around) => {
    const result = anonymizeText(text);
    expect(result.piiTypesFound).toEqual(types);
    expect(result.replacementCount).toBe(checks.length);
    result.replacements.forEach((r, i) => expect(checks[i](r.replacement), `${r.original} -> ${r.replacement}`).toBe(true));
    expect(result.anonymizedText.startsWith(around[0])).toBe(true);
    expect(result.anonymizedText.endsWith(around[1])).toBe(true);
    expect(result.anonymizedText).toBe(around[0] + result.replacements.map((r) => r.replacement).join('') + around[1]);
  });

  it.each([
    ['a greeting followed by a stop word', 'Hello Docker is running'],
    ['a greeting followed by a two-letter name', 'Hi Al, see you'],
    ['a closing followed by a stop word', 'Thanks Everyone'],
    ['a self-introduction of a job', 'I am Testing Things'],
    ['plain text', 'Nothing personal in here at all.'],
  ])('leaves %s unchanged', (_what, text) => {
    expect(anonymizeText(text)).toEqual({ anonymizedText: text, replacements: [], piiTypesFound: [], replacementCount: 0 });
  });

  it('gives one value one stand-in, whatever its case, and replaces it everywhere', () => {
    const result = anonymizeText('Mail bob@example.com or BOB@EXAMPLE.COM.');
    expect(result.replacementCount).toBe(2);
    const [a, b] = result.replacements.map((r) => r.replacement);
    expect(a).toBe(b);
    expect(result.anonymizedText).toBe(`Mail ${a} or ${a}.`);
  });

  it('makes an international number whose national part another pattern matches into one number', () => {
    const text = 'Call me on +1 212 555 0147 tomorrow, or at home.';
    // The national part is found on its own too, inside the international match.
    const spans = detectPii(text).map((d) => d.value);
    expect(spans).toEqual(expect.arrayContaining(['+1 212 555 0147', '212 555 0147']));
    const result = anonymizeText(text);
    expect(result.replacementCount).toBe(1);
    expect(result.replacements[0].original).toBe('+1 212 555 0147');
    expect(result.anonymizedText).toBe(`Call me on ${result.replacements[0].replacement} tomorrow, or at home.`);
    expect(PHONE_NUMBERS).toContain(result.replacements[0].replacement);
  });

  it('lists the replacements and kinds in the order of the text', () => {
    const result = anonymizeText('On 2024-01-02 Hello Margaret wrote from m@x.io');
    expect(result.replacements.map((r) => r.type)).toEqual(['date', 'name', 'email']);
    expect(result.piiTypesFound).toEqual(['date', 'name', 'email']);
  });
});

describe('detectPii', () => {
  it('records one span once however many patterns find it, and every other occurrence', () => {
    const found = detectPii('Ring 0301 2345678 or 0301 2345678');
    expect(found.map((d) => [d.type, d.value, d.startIndex])).toEqual([
      ['phone', '0301 2345678', 5],
      ['phone', '0301 2345678', 21],
    ]);
  });

  it('places a name at its own position within the match', () => {
    const [name] = detectPii('Hey   Margaret!');
    expect(name).toEqual({ type: 'name', value: 'Margaret', startIndex: 6, endIndex: 14 });
  });
});

describe('the bounded search of the street patterns', () => {
  // Random texts of address-like pieces: numbers, street words inside and outside other words, commas,
  // states, ZIP codes and postcodes, and sentence breaks.
  const pieces = [
    '12', '4', '250', ' ', ' ', ' ', ', ', ',', '. ', 'Street', 'St.', 'st', 'Road', 'first', 'Way', 'Close', 'Place',
    'Maple', 'main road', 'Springfield', 'OR', 'ny', '97403', '10115', '-1234', 'SW1A 1AA', 'NW1 6XE', 'cb1 2aw',
    'Flat 3', 'Gardens', 'and', 'in', 'é', '\n', 'Rue', 'Calle Mayor', 'Apt 4B', ', OR 97403', ', Ely, MN 55731',
  ];
  it('finds exactly what the plain search of the whole text finds', () => {
    const random = seeded(7);
    for (let round = 0; round < 400; round++) {
      const length = 5 + Math.floor(random() * 60);
      const text = Array.from({ length }, () => pieces[Math.floor(random() * pieces.length)]).join(random() < 0.5 ? ' ' : '');
      expect(detectPii(text), text).toEqual(detectPiiUnbounded(text));
    }
  });

  it.each([
    ['two US addresses in a row', '1 Oak Street, Austin, TX 78704, 2 Elm Road, Reno, NV 89501 and 3 Main St, Ely, MN 55731-1234'],
    ['a British address after a sentence', 'It went to 14 Baker Street London NW1 6XE. Then 5 Mill Road, Cambridge CB1 2AW'],
  ])('agrees on %s', (_what, text) => {
    const found = detectPii(text);
    expect(found.filter((d) => d.type === 'address').length).toBeGreaterThan(1);
    expect(found).toEqual(detectPiiUnbounded(text));
  });
});

describe('anonymizeFields', () => {
  it('shares the stand-ins across the texts, adds the counts and keeps a missing text missing', () => {
    const result = anonymizeFields({
      rawText: 'hello margaret send it to ann@example.com',
      formattedText: 'On 2024-01-02, send it to ann@example.com.',
      editedText: undefined,
    });
    expect(Object.keys(result.anonymized)).toEqual(['rawText', 'formattedText']);
    const stand = (text: string) => /to (\S+?)\.?$/.exec(text)![1];
    expect(stand(result.anonymized.rawText!)).toBe(stand(result.anonymized.formattedText!));
    expect(EMAIL_ADDRESSES).toContain(stand(result.anonymized.rawText!));
    expect(result.totalReplacementCount).toBe(3);
    // The raw text's kinds first, then the new ones of the formatted text.
    expect(result.piiTypesFound).toEqual(['email', 'date']);
  });

  it('invents again in a new submission', () => {
    const first = anonymizeText('ann@example.com').anonymizedText;
    const same = anonymizeText('ann@example.com').anonymizedText;
    expect(same).toBe(first);
    const seen = new Set([first]);
    for (let i = 0; i < 20; i++) {
      resetReplacementCache();
      seen.add(anonymizeText('ann@example.com').anonymizedText);
    }
    expect(seen.size).toBeGreaterThan(1);
  });
});
