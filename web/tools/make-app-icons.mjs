// Draws the application icons of the history: a rounded square in a colour taken from the
// application's name, with its initials. These are our own placeholder drawings, not the makers'
// logos. Writes the files served under "/assets/" and "/icons/apps/" and the module of inline icons
// the icon table uses; run it again after changing the list below and commit what it writes.
//
//   node tools/make-app-icons.mjs [web folder]     (default: the web folder this tool sits in)
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { crc32, deflateSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(process.argv[2] ?? join(here, '..'));
const source = join(here, '..');

const PRODUCT = Symbol('product');
const INLINE_PNG = Symbol('inline png');

// The icon table's icons in table order: the module's name, the application's name (its initials
// and colour), and where the image lives: inline as SVG unless a file under "/assets/" is named,
// the one inline PNG, or the product's own drawing.
const ICONS = [
  ['aider', 'Aider'],
  ['bolt', 'Bolt'],
  ['chatgpt', 'ChatGPT'],
  ['claude', 'Claude'],
  ['cline', 'Cline'],
  ['sourcegraph', 'Sourcegraph'],
  ['continue', 'Continue'],
  ['gemini', 'Gemini', 'gemini.svg'],
  ['lovable', 'Lovable'],
  ['openai', 'OpenAI'],
  ['pearai', 'PearAI'],
  ['perplexity', 'Perplexity'],
  ['raycast', 'Raycast'],
  ['replit', 'Replit'],
  ['trae', 'Trae'],
  ['v0', 'v0'],
  ['githubCopilot', 'GitHub Copilot'],
  ['arc', 'Arc'],
  ['brave', 'Brave'],
  ['chrome', 'Chrome'],
  ['edge', 'Edge'],
  ['firefox', 'Firefox', 'firefox.svg'],
  ['opera', 'Opera', 'opera.svg'],
  ['safari', 'Safari', 'safari.svg'],
  ['vivaldi', 'Vivaldi'],
  ['androidStudio', 'Android Studio', 'android-studio.svg'],
  ['clion', 'CLion'],
  ['cursor', 'Cursor'],
  ['dbeaver', 'DBeaver'],
  ['eclipse', 'Eclipse'],
  ['goland', 'GoLand'],
  ['insomnia', 'Insomnia'],
  ['intellijIDEA', 'IntelliJ IDEA'],
  ['mongodb', 'MongoDB'],
  ['neovim', 'Neovim'],
  ['pycharm', 'PyCharm', 'pycharm.svg'],
  ['rider', 'Rider'],
  ['gitkraken', 'GitKraken'],
  ['sourcetree', 'Sourcetree'],
  ['sublimeText', 'Sublime Text'],
  ['tableplus', 'TablePlus', 'tableplus.png'],
  ['tower', 'Tower'],
  ['vim', 'Vim'],
  ['visualStudioCode', 'Visual Studio Code'],
  ['webstorm', 'WebStorm'],
  ['windsurf', 'Windsurf'],
  ['xcode', 'Xcode', 'xcode.svg'],
  ['zed', 'Zed'],
  ['phpstorm', 'PhpStorm'],
  ['rubymine', 'RubyMine'],
  ['datagrip', 'DataGrip'],
  ['netbeans', 'NetBeans'],
  ['atom', 'Atom'],
  ['redis', 'Redis'],
  ['bitbucket', 'Bitbucket'],
  ['appleMail', 'Apple Mail'],
  ['discord', 'Discord'],
  ['facetime', 'FaceTime', 'facetime.png'],
  ['gmail', 'Gmail'],
  ['googleMeet', 'Google Meet'],
  ['googleMessages', 'Google Messages'],
  ['loom', 'Loom'],
  ['messages', 'Messages'],
  ['signal', 'Signal'],
  ['skype', 'Skype'],
  ['slack', 'Slack'],
  ['telegram', 'Telegram'],
  ['thunderbird', 'Thunderbird', 'thunderbird.svg'],
  ['webex', 'Webex'],
  ['whatsapp', 'WhatsApp'],
  ['zoom', 'Zoom'],
  ['afterEffects', 'After Effects'],
  ['indesign', 'InDesign'],
  ['lightroom', 'Lightroom'],
  ['premierePro', 'Premiere Pro'],
  ['adobeXD', 'Adobe XD'],
  ['affinityDesigner', 'Affinity Designer'],
  ['affinityPhoto', 'Affinity Photo'],
  ['blender', 'Blender'],
  ['capcut', 'CapCut', 'capcut.png'],
  ['davinciResolve', 'DaVinci Resolve'],
  ['canva', 'Canva', 'canva.svg'],
  ['figma', 'Figma'],
  ['framer', 'Framer'],
  ['handbrake', 'HandBrake', 'handbrake.png'],
  ['illustrator', 'Illustrator'],
  ['photoshop', 'Photoshop'],
  ['sketch', 'Sketch'],
  ['affinityPublisher', 'Affinity Publisher'],
  ['cinema4D', 'Cinema 4D'],
  ['onePassword', '1Password'],
  ['apple', 'Apple'],
  ['appleBooks', 'Apple Books', INLINE_PNG],
  ['appleMaps', 'Apple Maps', 'apple-maps.png'],
  ['appleMusic', 'Apple Music'],
  ['applePhotos', 'Apple Photos', 'apple-photos.png'],
  ['applePodcasts', 'Apple Podcasts', 'apple-podcasts.png'],
  ['appleWeather', 'Apple Weather', 'apple-weather.png'],
  ['bitwarden', 'Bitwarden'],
  ['finder', 'Finder'],
  ['garageband', 'GarageBand', 'garageband.png'],
  ['preview', 'Preview'],
  ['spotify', 'Spotify'],
  ['voxlane', 'Voxlane', PRODUCT],
  ['voiceMemos', 'Voice Memos', 'voice-memos.png'],
  ['vlc', 'VLC'],
  ['lastpass', 'LastPass'],
  ['dashlane', 'Dashlane'],
  ['fileExplorer', 'File Explorer'],
  ['windows', 'Windows'],
  ['twitter', 'Twitter'],
  ['x', 'X'],
  ['linkedin', 'LinkedIn'],
  ['facebook', 'Facebook'],
  ['instagram', 'Instagram'],
  ['buffer', 'Buffer'],
  ['hootsuite', 'Hootsuite'],
  ['airtable', 'Airtable'],
  ['alfred', 'Alfred'],
  ['appleCalendar', 'Apple Calendar'],
  ['freeform', 'Freeform', 'apple-freeform.png'],
  ['goodnotes', 'GoodNotes', 'goodnotes.png'],
  ['keynote', 'Keynote', 'apple-keynote.png'],
  ['numbers', 'Numbers', 'apple-numbers.png'],
  ['pages', 'Pages', 'apple-pages.png'],
  ['appleNotes', 'Apple Notes'],
  ['reminders', 'Reminders'],
  ['asana', 'Asana'],
  ['bear', 'Bear'],
  ['clickup', 'ClickUp'],
  ['confluence', 'Confluence'],
  ['craft', 'Craft'],
  ['dayOne', 'Day One'],
  ['evernote', 'Evernote'],
  ['fantastical', 'Fantastical'],
  ['googleDocs', 'Google Docs'],
  ['googleKeep', 'Google Keep'],
  ['googleSheets', 'Google Sheets'],
  ['googleSlides', 'Google Slides'],
  ['excel', 'Excel'],
  ['jira', 'Jira'],
  ['linear', 'Linear'],
  ['logseq', 'Logseq'],
  ['mindnode', 'MindNode', 'mindnode.png'],
  ['notion', 'Notion'],
  ['obsidian', 'Obsidian'],
  ['onenote', 'OneNote'],
  ['outlook', 'Outlook', 'outlook.svg'],
  ['powerpoint', 'PowerPoint'],
  ['roamResearch', 'Roam Research'],
  ['microsoftTeams', 'Microsoft Teams'],
  ['things3', 'Things 3'],
  ['textedit', 'TextEdit', 'textedit.png'],
  ['ticktick', 'TickTick'],
  ['todoist', 'Todoist'],
  ['trello', 'Trello'],
  ['ulysses', 'Ulysses'],
  ['word', 'Word'],
  ['simplenote', 'Simplenote'],
  ['coda', 'Coda'],
  ['alacritty', 'Alacritty'],
  ['docker', 'Docker'],
  ['github', 'GitHub'],
  ['hyper', 'Hyper'],
  ['iterm2', 'iTerm2'],
  ['kubernetes', 'Kubernetes', 'kubernetes.svg'],
  ['postman', 'Postman', 'postman.svg'],
  ['terminal', 'Terminal'],
  ['warp', 'Warp'],
  ['windowsTerminal', 'Windows Terminal'],
  ['powershell', 'PowerShell'],
];

// The further app icons under "/icons/apps/", by file name.
const APP_FILES = [
  'apple-mail', 'arc', 'asana', 'blender', 'brave', 'canva', 'chatgpt', 'chrome', 'claude', 'cursor',
  'discord', 'docker', 'duckduckgo', 'edge', 'evernote', 'excel', 'facebook', 'figma', 'firefox', 'gemini',
  'github', 'gmail', 'google-chat', 'google-docs', 'google-drive', 'google-keep', 'google-meet',
  'illustrator', 'imessage', 'instagram', 'intellij', 'jira', 'kakaotalk', 'line', 'linear', 'linkedin',
  'messenger', 'notes', 'notion', 'obsidian', 'opera', 'outlook', 'photoshop', 'pinterest', 'proton-mail',
  'raycast', 'reddit', 'safari', 'signal', 'sketch', 'slack', 'snapchat', 'spotify', 'sublime-text',
  'superhuman', 'teams', 'telegram', 'threads', 'tiktok', 'tinder', 'todoist', 'trello', 'viber', 'vivaldi',
  'vscode', 'webex', 'wechat', 'whatsapp', 'windsurf', 'word', 'x', 'xcode', 'youtube', 'zoom',
];

const SIZE = 64;
const RADIUS = 14;

// FNV-1a over the name's UTF-16 code units: a stable hue for each application.
function hueOf(name) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < name.length; i += 1) {
    hash ^= name.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash % 360;
}

// HSL with saturation 0.55 and lightness 0.45, as 0-255 channels: light enough to tell hues apart,
// dark enough for white initials.
function rgbOf(name) {
  const h = hueOf(name) / 60;
  const s = 0.55;
  const l = 0.45;
  const c = (1 - Math.abs(2 * l - 1)) * s;
  const x = c * (1 - Math.abs((h % 2) - 1));
  const [r, g, b] = h < 1 ? [c, x, 0] : h < 2 ? [x, c, 0] : h < 3 ? [0, c, x] : h < 4 ? [0, x, c] : h < 5 ? [x, 0, c] : [c, 0, x];
  const m = l - c / 2;
  return [r, g, b].map((v) => Math.round((v + m) * 255));
}

const hex = (rgb) => `#${rgb.map((v) => v.toString(16).padStart(2, '0')).join('')}`;

// The first letter or digit of each of the first two words ("Visual Studio Code" gives VS, "Zed" Z).
function initialsOf(name) {
  const words = name.split(/[\s-]+/).map((word) => word.replace(/[^A-Za-z0-9]/g, '')).filter(Boolean);
  if (words.length === 0) return '?';
  const letters = words.length > 1 ? words[0][0] + words[1][0] : words[0][0];
  return letters.toUpperCase();
}

const escapeXml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// The name as the title keeps two applications with the same initials and colour apart.
function iconSvg(name) {
  const initials = initialsOf(name);
  const fontSize = initials.length > 1 ? 26 : 34;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${SIZE}" height="${SIZE}" viewBox="0 0 ${SIZE} ${SIZE}">` +
    `<title>${escapeXml(name)}</title>` +
    `<rect width="${SIZE}" height="${SIZE}" rx="${RADIUS}" fill="${hex(rgbOf(name))}"/>` +
    `<text x="32" y="32" dy="0.35em" text-anchor="middle" font-family="Inter, Arial, sans-serif" ` +
    `font-size="${fontSize}" font-weight="700" fill="#ffffff">${initials}</text></svg>\n`
  );
}

// A 5 by 7 pixel font for the initials of the PNG icons, one row of five bits per entry.
const GLYPHS = {
  A: ['01110', '10001', '10001', '11111', '10001', '10001', '10001'],
  B: ['11110', '10001', '10001', '11110', '10001', '10001', '11110'],
  C: ['01110', '10001', '10000', '10000', '10000', '10001', '01110'],
  D: ['11110', '10001', '10001', '10001', '10001', '10001', '11110'],
  E: ['11111', '10000', '10000', '11110', '10000', '10000', '11111'],
  F: ['11111', '10000', '10000', '11110', '10000', '10000', '10000'],
  G: ['01110', '10001', '10000', '10111', '10001', '10001', '01111'],
  H: ['10001', '10001', '10001', '11111', '10001', '10001', '10001'],
  I: ['01110', '00100', '00100', '00100', '00100', '00100', '01110'],
  J: ['00111', '00010', '00010', '00010', '00010', '10010', '01100'],
  K: ['10001', '10010', '10100', '11000', '10100', '10010', '10001'],
  L: ['10000', '10000', '10000', '10000', '10000', '10000', '11111'],
  M: ['10001', '11011', '10101', '10101', '10001', '10001', '10001'],
  N: ['10001', '10001', '11001', '10101', '10011', '10001', '10001'],
  O: ['01110', '10001', '10001', '10001', '10001', '10001', '01110'],
  P: ['11110', '10001', '10001', '11110', '10000', '10000', '10000'],
  Q: ['01110', '10001', '10001', '10001', '10101', '10010', '01101'],
  R: ['11110', '10001', '10001', '11110', '10100', '10010', '10001'],
  S: ['01111', '10000', '10000', '01110', '00001', '00001', '11110'],
  T: ['11111', '00100', '00100', '00100', '00100', '00100', '00100'],
  U: ['10001', '10001', '10001', '10001', '10001', '10001', '01110'],
  V: ['10001', '10001', '10001', '10001', '10001', '01010', '00100'],
  W: ['10001', '10001', '10001', '10101', '10101', '10101', '01010'],
  X: ['10001', '10001', '01010', '00100', '01010', '10001', '10001'],
  Y: ['10001', '10001', '01010', '00100', '00100', '00100', '00100'],
  Z: ['11111', '00001', '00010', '00100', '01000', '10000', '11111'],
};

// Coverage of the rounded square at a pixel, from 4 by 4 samples, so the corners are smooth.
function squareCoverage(px, py) {
  let inside = 0;
  for (let sy = 0; sy < 4; sy += 1) {
    for (let sx = 0; sx < 4; sx += 1) {
      const x = px + (sx + 0.5) / 4;
      const y = py + (sy + 0.5) / 4;
      const dx = Math.max(RADIUS - x, 0, x - (SIZE - RADIUS));
      const dy = Math.max(RADIUS - y, 0, y - (SIZE - RADIUS));
      if (dx * dx + dy * dy <= RADIUS * RADIUS) inside += 1;
    }
  }
  return inside / 16;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
  return Buffer.concat([head, data, tail]);
}

function iconPng(name) {
  const [r, g, b] = rgbOf(name);
  const initials = [...initialsOf(name)].filter((letter) => GLYPHS[letter]);
  const scale = initials.length > 1 ? 4 : 5;
  const glyphWidth = 5 * scale;
  const gap = scale;
  const textWidth = initials.length * glyphWidth + Math.max(initials.length - 1, 0) * gap;
  const left = Math.floor((SIZE - textWidth) / 2);
  const top = Math.floor((SIZE - 7 * scale) / 2);
  const ink = (x, y) => {
    const row = Math.floor((y - top) / scale);
    if (row < 0 || row >= 7 || x < left) return false;
    const column = x - left;
    const index = Math.floor(column / (glyphWidth + gap));
    const within = column - index * (glyphWidth + gap);
    if (index >= initials.length || within >= glyphWidth) return false;
    return GLYPHS[initials[index]][row][Math.floor(within / scale)] === '1';
  };

  // Filter type 0 (none) before every row of RGBA pixels.
  const raw = Buffer.alloc(SIZE * (1 + SIZE * 4));
  for (let y = 0; y < SIZE; y += 1) {
    const rowStart = y * (1 + SIZE * 4);
    for (let x = 0; x < SIZE; x += 1) {
      const at = rowStart + 1 + x * 4;
      const white = ink(x, y);
      raw[at] = white ? 255 : r;
      raw[at + 1] = white ? 255 : g;
      raw[at + 2] = white ? 255 : b;
      raw[at + 3] = Math.round(squareCoverage(x, y) * 255);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(SIZE, 0);
  header.writeUInt32BE(SIZE, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8 bits per channel, RGBA, deflate, no filter choice, no interlace
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([
    signature,
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const dataUri = (type, bytes) => `data:${type};base64,${Buffer.from(bytes).toString('base64')}`;
const titleOf = (file) => file.split('-').map((word) => word[0].toUpperCase() + word.slice(1)).join(' ');

function write(path, bytes) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, bytes);
}

const entries = [];
for (const [id, name, where] of ICONS) {
  if (where === PRODUCT) {
    entries.push([id, dataUri('image/svg+xml', readFileSync(join(source, 'public/voxlane-icon.svg')))]);
  } else if (where === INLINE_PNG) {
    entries.push([id, dataUri('image/png', iconPng(name))]);
  } else if (typeof where === 'string') {
    write(join(web, 'public/assets', where), where.endsWith('.png') ? iconPng(name) : iconSvg(name));
    entries.push([id, `/assets/${where}`]);
  } else {
    entries.push([id, dataUri('image/svg+xml', iconSvg(name))]);
  }
}
for (const file of APP_FILES) write(join(web, 'public/icons/apps', `${file}.svg`), iconSvg(titleOf(file)));

const module = [
  '// Written by tools/make-app-icons.mjs: edit the list there and run it again.',
  '// The addresses of the application icons the history draws beside each dictation: files among the',
  '// web assets under "/assets/", every other icon inline (the program\'s own is the product icon).',
  'export const appIconImages = {',
  ...entries.map(([id, address]) => `  ${id}: '${address}',`),
  '} as const;',
  '',
].join('\n');
write(join(web, 'pages/history/appIconImages.ts'), module);
