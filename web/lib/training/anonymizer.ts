// Finds personal data in a transcription and swaps each finding for an invented value of the same
// kind, on the device, before a contributed text is sent. Within one submission the same value always
// gets the same stand-in, so the texts stay consistent with each other.
import {
  EMAIL_ADDRESSES,
  FIRST_NAMES,
  FULL_NAMES,
  MONTH_NAMES,
  PHONE_NUMBERS,
  STREET_ADDRESSES,
} from './fictionalValues';

export type PiiType = 'email' | 'phone' | 'name' | 'address' | 'date' | 'ssn' | 'creditCard';

export interface PiiDetection {
  type: PiiType;
  value: string;
  startIndex: number;
  endIndex: number;
}

export interface PiiReplacement {
  type: PiiType;
  original: string;
  replacement: string;
}

export interface AnonymizedText {
  anonymizedText: string;
  replacements: PiiReplacement[];
  piiTypesFound: PiiType[];
  replacementCount: number;
}

export interface AnonymizedFields<K extends string> {
  anonymized: Partial<Record<K, string>>;
  piiTypesFound: PiiType[];
  totalReplacementCount: number;
}

// Detection order; within a kind, the patterns in order. Names take their value from group 1.
const PATTERNS: readonly (readonly [PiiType, RegExp])[] = [
  ['email', /\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Z|a-z]{2,}\b/gi],

  ['phone', /\b\(?\d{3}\)?[-.\s]?\d{3}[-.\s]?\d{4}\b/g],
  ['phone', /\+\d{1,3}[-.\s]?\(?\d{2,4}\)?[-.\s]?\d{2,4}[-.\s]?\d{2,6}\b/g],
  ['phone', /\b0\d{3,4}[-.\s]?\d{6,8}\b/g],
  ['phone', /\+49[-.\s]?\d{2,4}[-.\s]?\d{6,10}\b/g],
  ['phone', /\b0\d{4}[-.\s]?\d{6}\b/g],
  ['phone', /\+44[-.\s]?\d{2,4}[-.\s]?\d{3,4}[-.\s]?\d{3,4}\b/g],
  ['phone', /\b0[67][-.\s]?\d{2}[-.\s]?\d{2}[-.\s]?\d{2}[-.\s]?\d{2}\b/g],
  ['phone', /\+33[-.\s]?\d[-.\s]?\d{2}[-.\s]?\d{2}[-.\s]?\d{2}[-.\s]?\d{2}\b/g],
  ['phone', /\b[67]\d{2}[-.\s]?\d{3}[-.\s]?\d{3}\b/g],
  ['phone', /\+34[-.\s]?\d{2,3}[-.\s]?\d{3}[-.\s]?\d{3,4}\b/g],

  ['name', /(?:Dear|dear|Hi|hi|Hello|hello|Hey|hey)\s+([A-Z][a-z]+(?:\s+[A-Z][a-z]+)?)/g],
  ['name', /(?:Mr\.?|Mrs\.?|Ms\.?|Miss|Dr\.?|Prof\.?)\s+([A-Z][a-z]+(?:\s+[A-Z][a-z]+)?)/g],
  ['name', /(?:To|to|TO|From|from|FROM|Attn|attn|ATTN|Attention|attention|ATTENTION):\s*([A-Z][a-z]+(?:\s+[A-Z][a-z]+)?)/g],
  ['name', /(?:My name is|my name is|MY NAME IS)\s+([A-Z][a-z]+\s+[A-Z][a-z]+)/g],
  ['name', /(?:I'm|I am)\s+([A-Z][a-z]+\s+[A-Z][a-z]+)/g],
  ['name', /(?:This is|this is|THIS IS)\s+([A-Z][a-z]+\s+[A-Z][a-z]+)/g],
  ['name', /(?:Best|best|Thanks|thanks|Regards|regards|Cheers|cheers|Sincerely|sincerely),?\s+([A-Z][a-z]+)/g],
  ['name', /(?:Sehr geehrte[r]?|Liebe[r]?)\s+(?:Herr|Frau)?\s*([A-Z][a-zäöüß]+(?:\s+[A-Z][a-zäöüß]+)?)/g],
  ['name', /(?:Cher|Chère)\s+(?:Monsieur|Madame)?\s*([A-Z][a-zéèêëàâäùûüôöîïç]+(?:\s+[A-Z][a-zéèêëàâäùûüôöîïç]+)?)/g],
  ['name', /(?:Estimado|Estimada)\s+(?:Sr\.?|Sra\.?)?\s*([A-Z][a-záéíóúñ]+(?:\s+[A-Z][a-záéíóúñ]+)?)/g],

  ['address', /\b\d+\s+[\w\s]+(?:Street|St\.?|Avenue|Ave\.?|Road|Rd\.?|Drive|Dr\.?|Boulevard|Blvd\.?|Lane|Ln\.?|Court|Ct\.?|Circle|Cir\.?|Way|Place|Pl\.?|Terrace|Ter\.?)[^,]*,\s*[\w\s]+,\s*[A-Z]{2}\s+\d{5}(?:-\d{4})?\b/gi],
  ['address', /\b[A-ZÄÖÜa-zäöüß]+(?:straße|str\.?|weg|platz|allee|ring|gasse)\s+\d+[a-z]?,?\s*\d{5}\s+[A-ZÄÖÜa-zäöüß]+\b/gi],
  ['address', /\b\d+\s+[\w\s]+(?:Street|Road|Avenue|Lane|Drive|Close|Gardens|Place),?\s*[\w\s]+\s+[A-Z]{1,2}\d{1,2}[A-Z]?\s*\d[A-Z]{2}\b/gi],
  ['address', /\b\d+\s+(?:Rue|Avenue|Boulevard|Place)\s+[\w\s]+,?\s*\d{5}\s+[A-Za-zÀ-ÿ-]+\b/gi],
  ['address', /\b(?:Calle|Avenida|Paseo|Gran Vía)\s+[\w\s]+\s+\d+,?\s*\d{5}\s+[A-Za-záéíóúñ]+\b/gi],
  ['address', /(?:Apt\.?|Apartment|Unit|Suite|#|Flat|Wohnung|Appartement|Piso)\s*[\d\w]+,?\s*\d+\s+[\w\s]+/gi],

  ['date', /\b(?:0?[1-9]|1[0-2])[-/](?:0?[1-9]|[12]\d|3[01])[-/](?:19|20)\d{2}\b/g],
  ['date', /\b(?:0?[1-9]|[12]\d|3[01])[-./](?:0?[1-9]|1[0-2])[-./](?:19|20)\d{2}\b/g],
  ['date', /\b(?:19|20)\d{2}[-/](?:0?[1-9]|1[0-2])[-/](?:0?[1-9]|[12]\d|3[01])\b/g],
  ['date', /\b(?:January|February|March|April|May|June|July|August|September|October|November|December)\s+\d{1,2},?\s+\d{4}\b/gi],
  ['date', /\b\d{1,2}\s+(?:January|February|March|April|May|June|July|August|September|October|November|December)\s+\d{4}\b/gi],

  ['ssn', /\b\d{3}[-\s]?\d{2}[-\s]?\d{4}\b/g],

  ['creditCard', /\b\d{4}[-\s]?\d{4}[-\s]?\d{4}[-\s]?\d{4}\b/g],
  ['creditCard', /\b\d{16}\b/g],
  ['creditCard', /\b\d{4}[-\s]?\d{6}[-\s]?\d{5}\b/g],
];

// Words that follow a greeting or a closing without being anyone's name.
const NAME_STOP_WORDS = new Set(
  (
    'hello hi hey dear best thanks regards cheers the and for are but not you all can her was one our out has ' +
    'have been will more when who said each she which their time very than call first may down side this that ' +
    'with from what about into just also only some them then would could should because before after while ' +
    'where there here testing working going doing trying looking getting making coming taking using running ' +
    'building checking writing reading sending starting waiting thinking speaking talking listening watching ' +
    'helping learning feeling wondering hoping planning meeting leaving staying moving living playing eating ' +
    'drinking aligning deploying configuring setting creating updating installing connecting processing loading ' +
    'saving opening closing finishing beginning continuing changing adding good great fine happy sorry glad sure ' +
    'ready excited interested worried confused tired busy previous next other different same new old now today ' +
    'tomorrow done back home everything something nothing anything everyone someone docker compose kubernetes ' +
    'github gitlab azure amazon google microsoft apple linux windows macos ubuntu python javascript typescript ' +
    'react angular vue node server client database api endpoint frontend backend dockerfile container image ' +
    'volume network service sehr herr frau liebe lieber cher chère vous nous avec muy como para este esta'
  ).split(' '),
);

function isStopName(value: string): boolean {
  const lower = value.toLowerCase();
  return NAME_STOP_WORDS.has(lower) || lower.split(' ').some((word) => NAME_STOP_WORDS.has(word));
}

// ---- Bounded matching of the two long address patterns ------------------------------------------
//
// The US and British street patterns open with `\d+\s+[\w\s]+` and, for the US one, `[^,]*`: on a long
// dictation full of numbers each number starts a scan to the end of the text, and each street word
// after it ("st" in "first" counts) another, so one text of 2,000 words took a second. Their matches
// can only lie in a few comma-separated pieces, though, so they are searched piece by piece with the
// same regular expression. Every piece begins and ends next to a comma, another non-word character or
// the text's edge, so `\b` means there what it means in the whole text; and a piece holds every match
// that can start in its first part, so the matches found are exactly those of the whole text.

interface Window {
  start: number; // where the piece begins
  ownEnd: number; // matches starting before this belong to the piece
  end: number; // where the piece ends
}

function windowedMatches(text: string, pattern: RegExp, windows: Window[]): RegExpExecArray[] {
  const sticky = new RegExp(pattern.source, pattern.flags.replace('g', '') + 'g');
  const found: RegExpExecArray[] = [];
  let lastEnd = 0;
  for (const { start, ownEnd, end } of windows) {
    const piece = text.slice(start, end);
    let from = Math.max(start, lastEnd);
    while (from < ownEnd) {
      sticky.lastIndex = from - start;
      const match = sticky.exec(piece);
      if (!match || start + match.index >= ownEnd) break;
      match.index += start;
      found.push(match);
      lastEnd = match.index + Math.max(match[0].length, 1);
      from = lastEnd;
    }
  }
  return found;
}

const commasOf = (text: string, from: number, to: number) => {
  const commas: number[] = [];
  for (let i = text.indexOf(',', from); i !== -1 && i < to; i = text.indexOf(',', i + 1)) commas.push(i);
  return commas;
};

// US form: a street piece, a city piece and the state with the ZIP code, so a match holds exactly two
// commas; only pieces whose second comma is followed by a state and a ZIP code can match.
const US_TAIL = /\s*[A-Z]{2}\s+\d{5}/iy;
function usAddressWindows(text: string): Window[] {
  const commas = commasOf(text, 0, text.length);
  const windows: Window[] = [];
  for (let k = 0; k + 1 < commas.length; k++) {
    US_TAIL.lastIndex = commas[k + 1] + 1;
    if (!US_TAIL.test(text)) continue;
    windows.push({ start: k === 0 ? 0 : commas[k - 1] + 1, ownEnd: commas[k], end: commas[k + 2] ?? text.length });
  }
  return windows;
}

// British form: only word characters, blanks and at most one comma, ending in a postcode; so a match
// lies within one run of such characters and within two neighbouring comma pieces of it.
const UK_POSTCODE = /[A-Z]{1,2}\d{1,2}[A-Z]?\s*\d[A-Z]{2}\b/i;
function ukAddressWindows(text: string): Window[] {
  const windows: Window[] = [];
  const runs = /[\w\s,]+/g;
  for (const run of text.matchAll(runs)) {
    const runStart = run.index;
    const runEnd = runStart + run[0].length;
    const bounds = [runStart - 1, ...commasOf(text, runStart, runEnd), runEnd];
    for (let j = 0; j + 1 < bounds.length; j++) {
      const window = { start: bounds[j] + 1, ownEnd: bounds[j + 1], end: bounds[j + 2] ?? runEnd };
      if (UK_POSTCODE.test(text.slice(window.start, window.end))) windows.push(window);
    }
  }
  return windows;
}

const US_ADDRESS = PATTERNS.findIndex(([type]) => type === 'address');
const UK_ADDRESS = US_ADDRESS + 2;

function matchesOf(text: string, index: number, pattern: RegExp): Iterable<RegExpExecArray> {
  if (index === US_ADDRESS) return windowedMatches(text, pattern, usAddressWindows(text));
  if (index === UK_ADDRESS) return windowedMatches(text, pattern, ukAddressWindows(text));
  pattern.lastIndex = 0;
  return text.matchAll(pattern);
}

// For tests: the plain global search of every pattern, which the bounded one must equal.
export function detectPiiUnbounded(text: string): PiiDetection[] {
  return collect((pattern) => {
    pattern.lastIndex = 0;
    return text.matchAll(pattern);
  });
}

export function detectPii(text: string): PiiDetection[] {
  return collect((pattern, index) => matchesOf(text, index, pattern));
}

function collect(search: (pattern: RegExp, index: number) => Iterable<RegExpExecArray>): PiiDetection[] {
  const found: PiiDetection[] = [];
  const seen = new Set<string>();
  for (const [index, [type, pattern]] of PATTERNS.entries()) {
    for (const match of search(pattern, index)) {
      let value: string;
      let startIndex: number;
      if (type === 'name') {
        value = (match[1] ?? '').trim();
        startIndex = match.index + match[0].indexOf(value);
        if (value.length < 3 || isStopName(value)) continue;
      } else {
        value = match[0].trim();
        startIndex = match.index;
      }
      if (value === '') continue;
      // One span found by several patterns counts once.
      const key = `${startIndex}\u0000${value.toLowerCase()}`;
      if (seen.has(key)) continue;
      seen.add(key);
      found.push({ type, value, startIndex, endIndex: startIndex + value.length });
    }
  }
  return found.sort((a, b) => a.startIndex - b.startIndex);
}

// Replacing from the end works only on spans that do not overlap: a national number inside an
// international one, or a date inside an address, would otherwise splice one stand-in into another.
// Of overlapping detections the longest stays, then the earliest.
export function withoutOverlaps(detections: readonly PiiDetection[]): PiiDetection[] {
  const byPreference = [...detections].sort(
    (a, b) => b.endIndex - b.startIndex - (a.endIndex - a.startIndex) || a.startIndex - b.startIndex,
  );
  const kept: PiiDetection[] = [];
  for (const candidate of byPreference) {
    if (kept.every((k) => candidate.endIndex <= k.startIndex || k.endIndex <= candidate.startIndex)) kept.push(candidate);
  }
  return kept.sort((a, b) => a.startIndex - b.startIndex);
}

// ---- Invented values ----------------------------------------------------------------------------

let random: () => number = Math.random;
const cache = new Map<string, string>();

// For tests: a seeded source in place of Math.random (none puts Math.random back).
export function setRandomSource(source?: () => number) {
  random = source ?? Math.random;
}

// Emptied at the start of each submission.
export function resetReplacementCache() {
  cache.clear();
}

const between = (low: number, high: number) => low + Math.floor(random() * (high - low + 1));
const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)];
const twoDigits = (n: number) => String(n).padStart(2, '0');

function inventedName(value: string): string {
  const words = value.split(/\s+/).filter(Boolean);
  if (words.length <= 1) {
    const name = pick(FIRST_NAMES);
    return value[0] !== value[0].toUpperCase() ? name.toLowerCase() : name;
  }
  if (words.length === 2) return pick(FULL_NAMES);
  const [given, family] = pick(FULL_NAMES).split(' ');
  return `${given} ${pick(FIRST_NAMES)[0]}. ${family}`;
}

function inventedDate(value: string): string {
  const year = between(2020, 2024);
  const month = between(1, 12);
  const day = between(1, 28);
  const [mm, dd] = [twoDigits(month), twoDigits(day)];
  const monthName = MONTH_NAMES[month - 1];
  if (/\d{4}-\d{2}-\d{2}/.test(value)) return `${year}-${mm}-${dd}`;
  if (/\d{2}\/\d{2}\/\d{4}/.test(value)) return `${mm}/${dd}/${year}`;
  if (/\d{2}\.\d{2}\.\d{4}/.test(value)) return `${dd}.${mm}.${year}`;
  if (!/[A-Za-z]+\s+\d+,?\s+\d{4}/.test(value) && /\d+\s+[A-Za-z]+\s+\d{4}/.test(value))
    return `${day} ${monthName} ${year}`;
  return `${monthName} ${day}, ${year}`;
}

function inventedCardNumber(value: string): string {
  const digits = Array.from({ length: 16 }, () => String(between(0, 9))).join('');
  const groups = digits.match(/\d{4}/g)!;
  if (value.includes('-')) return groups.join('-');
  if (value.includes(' ')) return groups.join(' ');
  return digits;
}

function invent(type: PiiType, value: string): string {
  switch (type) {
    case 'email':
      return pick(EMAIL_ADDRESSES);
    case 'phone':
      return pick(PHONE_NUMBERS);
    case 'address':
      return pick(STREET_ADDRESSES);
    case 'name':
      return inventedName(value);
    case 'date':
      return inventedDate(value);
    case 'ssn':
      return `${between(100, 999)}-${between(10, 99)}-${between(1000, 9999)}`;
    case 'creditCard':
      return inventedCardNumber(value);
  }
}

function standIn(type: PiiType, value: string): string {
  const key = `${type}:${value.toLowerCase()}`;
  let replacement = cache.get(key);
  if (replacement === undefined) {
    replacement = invent(type, value);
    cache.set(key, replacement);
  }
  return replacement;
}

// ---- Replacement --------------------------------------------------------------------------------

export function anonymizeText(text: string): AnonymizedText {
  const detections = withoutOverlaps(detectPii(text));
  if (detections.length === 0) return { anonymizedText: text, replacements: [], piiTypesFound: [], replacementCount: 0 };
  let result = text;
  const replacements: PiiReplacement[] = [];
  // From the end, so the positions of the earlier spans still hold.
  for (const detection of [...detections].reverse()) {
    const replacement = standIn(detection.type, detection.value);
    result = result.slice(0, detection.startIndex) + replacement + result.slice(detection.endIndex);
    replacements.unshift({ type: detection.type, original: detection.value, replacement });
  }
  const piiTypesFound = [...new Set(detections.map((d) => d.type))];
  return { anonymizedText: result, replacements, piiTypesFound, replacementCount: replacements.length };
}

// Each text in the record's order with the one cache; a missing text stays missing.
export function anonymizeFields<K extends string>(fields: Partial<Record<K, string | undefined>>): AnonymizedFields<K> {
  const anonymized: Partial<Record<K, string>> = {};
  const types = new Set<PiiType>();
  let totalReplacementCount = 0;
  for (const [name, text] of Object.entries(fields) as [K, string | undefined][]) {
    if (typeof text !== 'string') continue;
    const result = anonymizeText(text);
    anonymized[name] = result.anonymizedText;
    for (const type of result.piiTypesFound) types.add(type);
    totalReplacementCount += result.replacementCount;
  }
  return { anonymized, piiTypesFound: [...types], totalReplacementCount };
}
