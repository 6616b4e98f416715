// Decides whether a user's edit of a dictated text is exactly one misrecognised word replaced by a
// similar word, and if so which pair the dictionary should learn. Pure apart from console lines.

export interface Correction {
  original: string;
  corrected: string;
  confidence: number;
}

export interface EditAnalysis {
  corrections: Correction[];
  hasChanges: boolean;
}

const MIN_OVERALL_SIMILARITY = 0.7;
const MAX_WORD_COUNT_DIFF = 2;
const MIN_WORD_SIMILARITY = 0.5;
const MIN_WORD_LENGTH = 2;
const MIN_CONFIDENCE = 0.8;
const MAX_CONFIDENCE = 0.95;

const WORD_SEPARATORS = /[\s.,!?;:'"()[\]{}]+/;

// Insertions, deletions and substitutions cost 1; UTF-16 code units compared exactly. A common
// start and end change nothing in the distance and are skipped.
export function levenshteinDistance(a: string, b: string): number {
  let start = 0;
  let endA = a.length;
  let endB = b.length;
  while (start < endA && start < endB && a.charCodeAt(start) === b.charCodeAt(start)) start++;
  while (endA > start && endB > start && a.charCodeAt(endA - 1) === b.charCodeAt(endB - 1)) {
    endA--;
    endB--;
  }
  const lengthA = endA - start;
  const lengthB = endB - start;
  if (lengthA === 0) return lengthB;
  if (lengthB === 0) return lengthA;
  const codesB = new Uint16Array(lengthB);
  for (let j = 0; j < lengthB; j++) codesB[j] = b.charCodeAt(start + j);
  // One row of the table, overwritten in place: before position j is written it still holds the
  // row above, and the cell diagonally up-left is carried along.
  const row = new Uint32Array(lengthB + 1);
  for (let j = 0; j <= lengthB; j++) row[j] = j;
  for (let i = 1; i <= lengthA; i++) {
    const codeA = a.charCodeAt(start + i - 1);
    let diagonal = i - 1;
    let left = i;
    row[0] = i;
    for (let j = 1; j <= lengthB; j++) {
      const up = row[j];
      let best = codeA === codesB[j - 1] ? diagonal : diagonal + 1;
      if (up + 1 < best) best = up + 1;
      if (left + 1 < best) best = left + 1;
      diagonal = up;
      row[j] = best;
      left = best;
    }
  }
  return row[lengthB];
}

// 1 for equal texts, 0 when one is empty, else one minus the case-blind distance over the longer
// length. Lower-casing can lengthen a text ("İ" becomes two code units), so the result is held at 0.
export function textSimilarity(a: string, b: string): number {
  if (a === b) return 1;
  if (a.length === 0 || b.length === 0) return 0;
  const distance = levenshteinDistance(a.toLowerCase(), b.toLowerCase());
  return Math.max(0, 1 - distance / Math.max(a.length, b.length));
}

// Words in order, duplicates kept; hyphens, slashes and digits stay inside a word.
export function tokenizeWords(text: string): string[] {
  return text.split(WORD_SEPARATORS).filter((piece) => piece.length >= MIN_WORD_LENGTH);
}

const percent = (value: number) => (value * 100).toFixed(1);
const wholePercent = (value: number) => Math.round(value * 100);

function wordsMissingFrom(words: string[], other: string[]): string[] {
  const present = new Set(other.map((word) => word.toLowerCase()));
  return words.filter((word) => !present.has(word.toLowerCase()));
}

export function analyzeEdit(originalText: string, editedText: string): EditAnalysis {
  const none: EditAnalysis = { corrections: [], hasChanges: true };

  if (originalText === editedText) {
    console.log('[AutoLearn] RULE 1: Texts identical, no changes');
    return { corrections: [], hasChanges: false };
  }

  const similarity = textSimilarity(originalText, editedText);
  console.log(
    `[AutoLearn] RULE 2: Overall similarity = ${percent(similarity)}% (min: ${wholePercent(MIN_OVERALL_SIMILARITY)}%)`,
  );
  if (similarity < MIN_OVERALL_SIMILARITY) {
    console.log('[AutoLearn] RULE 2 FAILED: Too different, likely a rewrite');
    return none;
  }

  const originalWords = tokenizeWords(originalText);
  const editedWords = tokenizeWords(editedText);
  const countDiff = Math.abs(originalWords.length - editedWords.length);
  console.log(`[AutoLearn] RULE 3: Word count diff = ${countDiff} (max: ${MAX_WORD_COUNT_DIFF})`);
  if (countDiff > MAX_WORD_COUNT_DIFF) {
    console.log('[AutoLearn] RULE 3 FAILED: Word count changed too much');
    return none;
  }

  const newWords = wordsMissingFrom(editedWords, originalWords);
  const removedWords = wordsMissingFrom(originalWords, editedWords);
  console.log('[AutoLearn] RULE 4: New words:', newWords);
  console.log('[AutoLearn] RULE 4: Removed words:', removedWords);
  if (removedWords.length !== 1 || newWords.length !== 1) {
    console.log(
      `[AutoLearn] RULE 5 FAILED: Not exactly 1 word replaced (removed: ${removedWords.length}, new: ${newWords.length})`,
    );
    return none;
  }

  const [original] = removedWords;
  const [corrected] = newWords;
  const wordSimilarity = textSimilarity(original, corrected);
  console.log(
    `[AutoLearn] RULE 6: Word similarity "${original}" -> "${corrected}" = ${percent(wordSimilarity)}% ` +
      `(min: ${wholePercent(MIN_WORD_SIMILARITY)}%)`,
  );
  if (wordSimilarity < MIN_WORD_SIMILARITY) {
    console.log('[AutoLearn] RULE 6 FAILED: Words too different');
    return none;
  }

  const unbounded = 0.8 * wordSimilarity + 0.2;
  const confidence = Math.min(MAX_CONFIDENCE, Math.max(MIN_CONFIDENCE, unbounded));
  console.log(
    `[AutoLearn] ALL RULES PASSED: "${original}" -> "${corrected}" ` +
      `(confidence: ${wholePercent(confidence)}%, unbounded: ${wholePercent(unbounded)}%)`,
  );
  return { corrections: [{ original, corrected, confidence }], hasChanges: true };
}
