// The product logo as data: the mark's bars and the name's letter outlines. The components and the
// static files in public/ are both drawn from this, so the two never drift apart.

export const MARK_CANVAS = 1024;
// The logo's own colour (the primary variant).
export const LOGO_PRIMARY = '#6366F1';
export const WORDMARK_CANVAS = { width: 4605, height: 1219 };

export const BAR_WIDTH = 40.98;
const COLUMN_STEP = 56.8;
const COLUMNS = 13;
const FIRST_COLUMN = (MARK_CANVAS - ((COLUMNS - 1) * COLUMN_STEP + BAR_WIDTH)) / 2;

export interface Bar {
  x: number;
  y: number;
  height: number;
}

const round = (value: number) => Math.round(value * 100) / 100;

// A "V" traced as a waveform: on each column the stroke bar sits on the letter's diagonal, with
// quieter echo bars above and below it that fade towards the point.
function markBars(): Bar[] {
  const bars: Bar[] = [];
  for (let column = 0; column < COLUMNS; column++) {
    const x = round(FIRST_COLUMN + column * COLUMN_STEP);
    const fromCentre = Math.abs(column - 6);
    const stroke = 250 + ((6 - fromCentre) / 6) * 530;
    const add = (centre: number, height: number) => bars.push({ x, y: round(centre - height / 2), height });
    add(stroke, 160);
    if (fromCentre >= 1 && fromCentre <= 5) add(stroke - 170, 90);
    if (fromCentre >= 2 && fromCentre <= 4) add(stroke + 150, 70);
    if (fromCentre === 6) add(stroke + 150, 90);
  }
  return bars;
}

export const MARK_BARS: readonly Bar[] = markBars();

// "Voxlane" in outlines on a 1,000-unit letter body (cap top 210, x-height top 450, baseline 1010),
// each letter with its advance.
const ring = (cx: number, cy: number, outer: number, inner: number) =>
  `M${cx - outer},${cy}a${outer},${outer} 0 1,1 ${outer * 2},0a${outer},${outer} 0 1,1 ${-outer * 2},0z` +
  `M${cx - inner},${cy}a${inner},${inner} 0 1,0 ${inner * 2},0a${inner},${inner} 0 1,0 ${-inner * 2},0z`;
// Outlines run clockwise and holes the other way, so overlapping strokes stay filled (non-zero rule).
const rect = (x: number, y: number, w: number, h: number) => `M${x},${y}h${w}v${h}h${-w}z`;
const rectAnticlockwise = (x: number, y: number, w: number, h: number) => `M${x},${y}v${h}h${w}v${-h}z`;

function eLetter(): string {
  const [cx, cy, outer, inner] = [280, 730, 280, 150];
  const angle = (40 * Math.PI) / 180;
  const at = (r: number) => [round(cx + r * Math.cos(angle)), round(cy + r * Math.sin(angle))];
  const [ox, oy] = at(outer);
  const [ix, iy] = at(inner);
  const bowl = `M${cx + outer},${cy}A${outer},${outer} 0 1,0 ${ox},${oy}L${ix},${iy}A${inner},${inner} 0 1,1 ${cx + inner},${cy}z`;
  return bowl + rectAnticlockwise(cx - outer + 10, cy - 65, outer * 2 - 10, 130);
}

const LETTERS: { path: string; advance: number }[] = [
  { path: 'M0,210h145l115,610l115,-610h145l-190,800h-140z', advance: 520 },
  { path: ring(280, 730, 280, 150), advance: 560 },
  { path: 'M0,450h150l350,560h-150zM350,450h150l-350,560h-150z', advance: 500 },
  { path: rect(0, 210, 130, 800), advance: 130 },
  { path: ring(280, 730, 280, 150) + rect(430, 450, 130, 560), advance: 560 },
  {
    path: 'M0,720A270,270 0 0,1 540,720L410,720A140,140 0 0,0 130,720z' + rect(0, 450, 130, 560) + rect(410, 720, 130, 290),
    advance: 540,
  },
  { path: eLetter(), advance: 560 },
];
const LETTER_GAP = 90;

export const WORDMARK_LETTERS: readonly { d: string; x: number }[] = (() => {
  let x = 0;
  return LETTERS.map((letter) => {
    const placed = { d: letter.path, x };
    x += letter.advance + LETTER_GAP;
    return placed;
  });
})();

// The mark fills the wordmark's height; the name follows it, scaled to the remaining width.
export const WORDMARK_MARK_SCALE = round(WORDMARK_CANVAS.height / MARK_CANVAS);
export const WORDMARK_TEXT_TRANSFORM = 'translate(1369 108) scale(0.8225)';

function barsSvg(): string {
  return MARK_BARS.map(
    (bar) => `<rect x="${bar.x}" y="${bar.y}" width="${BAR_WIDTH}" height="${bar.height}" rx="${BAR_WIDTH / 2}"/>`,
  ).join('');
}

function lettersSvg(): string {
  return WORDMARK_LETTERS.map((letter) => `<path transform="translate(${letter.x} 0)" d="${letter.d}"/>`).join('');
}

// The static files' text, in one colour (and drawn `size` pixels square).
export function markSvg(colour: string, size = MARK_CANVAS): string {
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" ` +
    `viewBox="0 0 ${MARK_CANVAS} ${MARK_CANVAS}" fill="${colour}">${barsSvg()}</svg>\n`
  );
}

export function wordmarkSvg(colour: string): string {
  const { width, height } = WORDMARK_CANVAS;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}" ` +
    `fill="${colour}"><g transform="scale(${WORDMARK_MARK_SCALE})">${barsSvg()}</g>` +
    `<g transform="${WORDMARK_TEXT_TRANSFORM}">${lettersSvg()}</g></svg>\n`
  );
}
