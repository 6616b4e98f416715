import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { analyzeEdit, levenshteinDistance, textSimilarity, tokenizeWords } from './analyzeEdit';

let logged: string[] = [];

beforeEach(() => {
  logged = [];
  vi.spyOn(console, 'log').mockImplementation((...args: unknown[]) => {
    logged.push(args.map(String).join(' '));
  });
});

afterEach(() => {
  vi.restoreAllMocks();
});

const failedRules = () =>
  logged.flatMap((line) => /^\[AutoLearn\] RULE (\d) FAILED/.exec(line)?.[1] ?? []).map(Number);

describe('analyzeEdit', () => {
  // [original text, edited text, expected correction as [original, corrected, confidence] or the rule that stops it]
  it.each<[string, string, [string, string, number] | number]>([
    ['I use cubernetes daily', 'I use kubernetes daily', ['cubernetes', 'kubernetes', 0.92]],
    ['call sara now', 'call Sarah now', ['sara', 'Sarah', 0.84]],
    ['send it to jon', 'send it to john', ['jon', 'john', 0.8]],
    ['we go home', 'we do home', ['go', 'do', 0.8]],
    ['please email mark', 'please e-mail mark', ['email', 'e-mail', 0.8667]],
    ['teh cat sat', 'the cat sat', 6],
    ['kubernetes is great', 'Kubernetes is great', 5],
    ['send it to jon and jon', 'send it to john and john', 5],
    ['the the teh', 'the the the', 5],
    ['call me', 'call me now', 2],
    ['ok', 'okay', 2],
    // Punctuation around the word is not part of it, and may change along with it.
    ['Call sara, now!', 'Call Sarah, now!', ['sara', 'Sarah', 0.84]],
    ['I use "cubernetes".', 'I use (kubernetes)!', ['cubernetes', 'kubernetes', 0.92]],
    ["it's jon's turn", "it's john's turn", ['jon', 'john', 0.8]],
    ['Done. Really done.', 'Done, really done!', 5],
    // One-letter pieces are no words: they are never learned nor counted as removed.
    ['I saw a dog', 'I saw o dog', 5],
    ['I saw a dgo', 'A saw a dog', 6],
    ['take a left', 'take the left', 5],
    // Digits and hyphens stay inside words.
    ['release v2 today', 'release v3 today', ['v2', 'v3', 0.8]],
    ['an xray scan', 'an x-ray scan', ['xray', 'x-ray', 0.84]],
    // Overall similarity exactly 0.7 and word similarity exactly 0.5 still pass.
    ['go: abcdef', 'go: abcxyz', ['abcdef', 'abcxyz', 0.8]],
    // Word counts may differ by two, not by three.
    ['one two three four five six seven eight nine ten', 'one two three four five six seven eight nine ten aa bb', 5],
    ['one two three four five six seven eight nine ten', 'one two three four five six seven eight nine ten aa bb cc', 3],
    // A correction plus an added word makes two new words.
    ['please meet jon at the station at noon', 'please meet john at the station at noon today', 5],
    ['the quick brown fox', 'a slow red dog', 2],
  ])('%j -> %j', (original, edited, expected) => {
    const analysis = analyzeEdit(original, edited);
    expect(analysis.hasChanges).toBe(true);
    if (typeof expected === 'number') {
      expect(analysis.corrections).toEqual([]);
      expect(failedRules()).toEqual([expected]);
    } else {
      const [from, to, confidence] = expected;
      expect(analysis.corrections).toEqual([{ original: from, corrected: to, confidence: expect.any(Number) }]);
      expect(analysis.corrections[0].confidence).toBeCloseTo(confidence, 4);
      expect(failedRules()).toEqual([]);
    }
  });

  it.each(['', 'same text', 'Kubernetes'])('identical texts %j have no changes', (text) => {
    expect(analyzeEdit(text, text)).toEqual({ corrections: [], hasChanges: false });
    expect(logged).toEqual(['[AutoLearn] RULE 1: Texts identical, no changes']);
  });

  it('keeps confidence between 0.8 and 0.95', () => {
    // Word similarity 0.95 would give 0.96 unbounded.
    const word = 'abcdefghijklmnopqrst';
    const [correction] = analyzeEdit(`see ${word} here`, `see ${word.slice(0, -1)}x here`).corrections;
    expect(correction.confidence).toBe(0.95);
  });

  it.each<[string, string, string[]]>([
    [
      'call me',
      'call me now',
      [
        '[AutoLearn] RULE 2: Overall similarity = 63.6% (min: 70%)',
        '[AutoLearn] RULE 2 FAILED: Too different, likely a rewrite',
      ],
    ],
    [
      'one two three four five six seven eight nine ten',
      'one two three four five six seven eight nine ten aa bb cc',
      [
        '[AutoLearn] RULE 2: Overall similarity = 84.2% (min: 70%)',
        '[AutoLearn] RULE 3: Word count diff = 3 (max: 2)',
        '[AutoLearn] RULE 3 FAILED: Word count changed too much',
      ],
    ],
    ['send it to jon and jon', 'send it to john and john', ['[AutoLearn] RULE 5 FAILED: Not exactly 1 word replaced (removed: 2, new: 2)']],
    ['the the teh', 'the the the', ['[AutoLearn] RULE 5 FAILED: Not exactly 1 word replaced (removed: 1, new: 0)']],
    ['teh cat sat', 'the cat sat', ['[AutoLearn] RULE 6 FAILED: Words too different']],
  ])('logs the rule lines for %j -> %j', (original, edited, lines) => {
    analyzeEdit(original, edited);
    expect(logged).toEqual(expect.arrayContaining(lines));
    expect(logged.every((line) => line.startsWith('[AutoLearn]'))).toBe(true);
  });

  it('names both words and the confidence in whole percent on success', () => {
    analyzeEdit('we go home', 'we do home');
    const last = logged[logged.length - 1];
    expect(last).toContain('"go"');
    expect(last).toContain('"do"');
    expect(last).toContain('80%');
    expect(last).toContain('60%');
  });
});

describe('tokenizeWords', () => {
  it.each<[string, string[]]>([
    ['', []],
    [' \t\n ', []],
    ['the the cat', ['the', 'the', 'cat']],
    ['Hello, world! How\'s it (going)? [ok] {yes}; no: "quoted".', ['Hello', 'world', 'How', 'it', 'going', 'ok', 'yes', 'no', 'quoted']],
    ['e-mail and/or 42 x 7', ['e-mail', 'and/or', '42']],
    ['a\tbb\ncc\u00a0dd', ['bb', 'cc', 'dd']],
    ['it\u2019s naïve café—ok', ['it\u2019s', 'naïve', 'café—ok']],
    ['...,,,!!!', []],
  ])('%j', (text, words) => {
    expect(tokenizeWords(text)).toEqual(words);
  });
});

describe('levenshteinDistance and textSimilarity', () => {
  // [a, b, distance, similarity]
  it.each<[string, string, number, number]>([
    ['', '', 0, 1],
    ['', 'abc', 3, 0],
    ['abc', '', 3, 0],
    ['kitten', 'sitting', 3, 1 - 3 / 7],
    ['teh', 'the', 2, 1 / 3],
    ['Sara', 'sara', 1, 1],
    ['SARA', 'sarah', 5, 0.8],
    ['ok', 'okay', 2, 0.5],
    ['flaw', 'lawn', 2, 0.5],
    // A shared start and end that overlap in the shorter text.
    ['aaa', 'aa', 1, 1 - 1 / 3],
    ['abcab', 'ab', 3, 0.4],
    ['abxba', 'aba', 2, 0.6],
    // Compared as UTF-16 code units: a composed and a decomposed é, two emoji sharing a surrogate.
    ['\u00e9', 'e\u0301', 2, 0],
    ['\u{1F600}', '\u{1F603}', 1, 0.5],
    // Lower-casing lengthens "İ" to two code units; the similarity does not go below 0.
    ['\u0130\u0130', 'x', 2, 0],
  ])('%j and %j', (a, b, distance, similarity) => {
    expect(levenshteinDistance(a, b)).toBe(distance);
    expect(levenshteinDistance(b, a)).toBe(distance);
    expect(textSimilarity(a, b)).toBeCloseTo(similarity, 10);
    expect(textSimilarity(b, a)).toBeCloseTo(similarity, 10);
  });
});

describe('levenshteinDistance against the full table', () => {
  const fullTable = (a: string, b: string) => {
    const rows = Array.from({ length: a.length + 1 }, (_, i) => [i, ...Array<number>(b.length).fill(0)]);
    for (let j = 1; j <= b.length; j++) rows[0][j] = j;
    for (let i = 1; i <= a.length; i++)
      for (let j = 1; j <= b.length; j++)
        rows[i][j] = Math.min(rows[i - 1][j] + 1, rows[i][j - 1] + 1, rows[i - 1][j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    return rows[a.length][b.length];
  };
  // A fixed pseudo-random sequence over a three-letter alphabet, so shared starts and ends are common.
  let seed = 42;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31);
  const randomText = () => Array.from({ length: next() % 9 }, () => 'abA'[next() % 3]).join('');

  it('agrees on 500 pairs of short texts', () => {
    for (let n = 0; n < 500; n++) {
      const a = randomText();
      const b = randomText();
      expect(levenshteinDistance(a, b), `${a} / ${b}`).toBe(fullTable(a, b));
    }
  });
});
