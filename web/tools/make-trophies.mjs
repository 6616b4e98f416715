#!/usr/bin/env node
// Draws the four trophy animations of the community page as vector-animation JSON (the format the
// page's player reads): 512 by 512, 30 frames a second, 150 frames. A cup in the tier's colour rises
// into place, a shine sweeps across it and sparkles blink around it. The output is the same bytes on
// every run.
//
//   node tools/make-trophies.mjs [output folder]   (default: public/animations)
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const SIZE = 512;
export const FRAME_RATE = 30;
export const FRAMES = 150;

// The tiers' colours, the cup's face and its shaded side, as 0..255 RGB.
export const TIERS = {
  platinum: { face: [153, 161, 175], shade: [106, 114, 130], light: [229, 231, 235] },
  gold: { face: [255, 185, 0], shade: [225, 113, 0], light: [255, 240, 133] },
  silver: { face: [144, 161, 185], shade: [98, 116, 142], light: [226, 232, 240] },
  bronze: { face: [255, 137, 4], shade: [202, 53, 0], light: [255, 214, 167] },
};

const round = (n) => Math.round(n * 1000) / 1000;
const colour = ([r, g, b], a = 1) => [round(r / 255), round(g / 255), round(b / 255), a];
const still = (k) => ({ a: 0, k });
// Eased keyframes: [[frame, value], ...], the value a number or a list.
const moving = (keys) => ({
  a: 1,
  k: keys.map(([t, value], i) => {
    const s = Array.isArray(value) ? value : [value];
    return i === keys.length - 1 ? { t, s } : { t, s, i: { x: [0.3], y: [1] }, o: { x: [0.6], y: [0] } };
  }),
});

const fill = (rgb, opacity = 100) => ({ ty: 'fl', c: still(colour(rgb)), o: still(opacity), r: 1 });
const stroke = (rgb, width) => ({ ty: 'st', c: still(colour(rgb)), o: still(100), w: still(width), lc: 2, lj: 2 });
const rect = (p, s, r = 0) => ({ ty: 'rc', d: 1, p: still(p), s: still(s), r: still(r) });
const ellipse = (p, s) => ({ ty: 'el', d: 1, p: still(p), s: still(s) });
const path = (v, i, o) => ({ ty: 'sh', ks: still({ c: true, v, i, o }) });
const transform = (extra = {}) => ({
  ty: 'tr', p: still([0, 0]), a: still([0, 0]), s: still([100, 100]), r: still(0), o: still(100), sk: still(0), sa: still(0), ...extra,
});
const group = (name, items, extra) => ({ ty: 'gr', nm: name, it: [...items, transform(extra)] });
const layerTransform = (extra = {}) => ({
  o: still(100), r: still(0), p: still([SIZE / 2, SIZE / 2, 0]), a: still([0, 0, 0]), s: still([100, 100, 100]), ...extra,
});
const layer = (index, name, shapes, extra = {}) => ({
  ddd: 0, ind: index, ty: 4, nm: name, sr: 1, ks: layerTransform(extra.ks), ao: 0, shapes, ip: 0, op: FRAMES, st: 0, bm: 0,
  ...Object.fromEntries(Object.entries(extra).filter(([key]) => key !== 'ks')),
});

// The bowl of the cup, open at the top, narrowing to the stem.
const bowl = () =>
  path(
    [[-110, -120], [110, -120], [30, 30], [-30, 30]],
    [[0, 100], [0, 0], [50, 0], [0, 0]],
    [[0, 0], [0, 100], [0, 0], [-50, 0]],
  );

// The first shape of a list is drawn on top: the emblem and rim over the bowl, the handles behind.
function cupShapes({ face, shade, light }) {
  return [
    group('emblem', [{ ty: 'sr', d: 1, sy: 1, pt: still(5), p: still([0, -54]), r: still(0), ir: still(14), is: still(0), or: still(32), os: still(0) }, fill(light)]),
    group('rim', [rect([0, -120], [232, 16], 8), fill(light)]),
    group('bowl shade', [path([[40, -120], [110, -120], [30, 30], [10, 30]], [[0, 0], [0, 0], [50, 0], [0, 0]], [[0, 0], [0, 100], [0, 0], [0, 0]]), fill(shade, 45)]),
    group('bowl', [bowl(), fill(face)]),
    group('stem', [rect([0, 62], [26, 56], 4), fill(face)]),
    group('plate', [rect([0, 94], [90, 18], 4), fill(face)]),
    group('base', [rect([0, 118], [150, 28], 8), fill(shade)]),
    group('handles', [ellipse([-118, -68], [70, 84]), ellipse([118, -68], [70, 84]), stroke(shade, 16)]),
  ];
}

// Rises from below with a small overshoot over the first second, then rests.
const RISE = {
  p: moving([[0, [SIZE / 2, SIZE / 2 + 90, 0]], [24, [SIZE / 2, SIZE / 2 - 8, 0]], [34, [SIZE / 2, SIZE / 2, 0]]]),
  s: moving([[0, [70, 70, 100]], [24, [104, 104, 100]], [34, [100, 100, 100]]]),
  o: moving([[0, 0], [12, 100]]),
};

// A slanted band of light that crosses the cup twice.
function shineShapes() {
  const band = group('band', [rect([0, 0], [46, 360]), fill([255, 255, 255], 55)], { r: still(20) });
  return [
    group('sweep', [band], {
      p: moving([[40, [-220, 0]], [70, [220, 0]], [100, [220, 0]], [101, [-220, 0]], [130, [220, 0]]]),
    }),
  ];
}

const SPARKLES = [
  [-150, -150, 44, 0],
  [160, -120, 36, 18],
  [-170, 40, 30, 36],
  [150, 80, 40, 54],
  [0, -200, 28, 72],
];

function sparkleShapes(light) {
  return SPARKLES.map(([x, y, size, delay], n) => {
    const start = 36 + delay;
    const star = { ty: 'sr', d: 1, sy: 1, pt: still(4), p: still([0, 0]), r: still(0), ir: still(size * 0.18), is: still(0), or: still(size / 2), os: still(0) };
    return group(`sparkle ${n + 1}`, [star, fill(light)], {
      p: still([x, y]),
      s: moving([[0, [0, 0]], [start, [0, 0]], [start + 10, [100, 100]], [start + 22, [0, 0]], [Math.min(FRAMES, start + 60), [0, 0]], [Math.min(FRAMES, start + 70), [80, 80]], [Math.min(FRAMES, start + 80), [0, 0]]].filter(([t], i, all) => i === 0 || t > all[i - 1][0])),
      r: moving([[start, 0], [start + 22, 90]]),
    });
  });
}

export function trophyAnimation(tier) {
  const colours = TIERS[tier];
  const cup = cupShapes(colours);
  return {
    v: '5.7.4',
    fr: FRAME_RATE,
    ip: 0,
    op: FRAMES,
    w: SIZE,
    h: SIZE,
    nm: `trophy-${tier}`,
    ddd: 0,
    assets: [],
    layers: [
      layer(1, 'sparkles', sparkleShapes(colours.light), { ks: RISE }),
      // The cup's outline lets the shine show only on the cup.
      layer(2, 'shine matte', cup, { ks: RISE, td: 1 }),
      layer(3, 'shine', shineShapes(), { ks: RISE, tt: 1 }),
      layer(4, 'cup', cup, { ks: RISE }),
    ],
  };
}

export const trophyJson = (tier) => `${JSON.stringify(trophyAnimation(tier))}\n`;

const isMain = process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url);
if (isMain) {
  const out = resolve(process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '../public/animations'));
  mkdirSync(out, { recursive: true });
  for (const tier of Object.keys(TIERS)) writeFileSync(join(out, `trophy-${tier}.json`), trophyJson(tier));
}
