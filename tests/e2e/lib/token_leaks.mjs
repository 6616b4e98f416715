// Token text in what the program writes down: its log files, the output its driver kept, and what its
// pages wrote to their consoles. A token counts as leaked when any line holds it whole or holds its
// payload or signature part (a JWT's header is the same for every token and says nothing).
//
//   const kept = new LogKeeper();
//   await kept.watchPages(s);                  // after the windows are up; before the sign-in
//   ... dictations ...
//   await kept.keep(s, dataHome);              // before the session closes
//   assertEqual(tokenLeaks(kept.sources, [{ name: 'the access token', token }]), []);
import fs from 'node:fs';
import { filesBelow } from './dictation.mjs';

// Every page console call is kept in the page as one text line, in call order.
function installRecorder() {
  if (window.__e2eConsole) return;
  window.__e2eConsole = [];
  const text = (value) => {
    if (typeof value === 'string') return value;
    if (value instanceof Error) return `${value.name}: ${value.message}\n${value.stack ?? ''}`;
    try {
      return JSON.stringify(value) ?? String(value);
    } catch {
      return String(value);
    }
  };
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[level].bind(console);
    console[level] = (...args) => {
      window.__e2eConsole.push(`[${level}] ${args.map(text).join(' ')}`);
      original(...args);
    };
  }
}

// The parts of a token worth searching for, each with what it is called in a failure.
function needles({ name, token }) {
  const out = [{ what: name, text: token }];
  const parts = token.split('.');
  if (parts.length === 3) {
    out.push({ what: `${name}'s payload`, text: parts[1] }, { what: `${name}'s signature`, text: parts[2] });
  } else {
    const tail = token.replace(/^[a-z]+-/, '');
    if (tail !== token) out.push({ what: `${name}'s random part`, text: tail });
  }
  return out.filter((n) => n.text.length >= 16);
}

export class LogKeeper {
  constructor() {
    // [{ name, text }]: a file's path, or what else the text is.
    this.sources = [];
    this.pages = new Map();
  }

  // Starts keeping the console of the main and the overlay page, and of every page the main window
  // loads later through `session.navigate` (a reload starts a new console). The session ends on the
  // main window.
  async watchPages(session) {
    for (const label of ['overlay', 'main']) {
      await session.switchTo(label);
      await session.execute(installRecorder);
      this.pages.set(label, []);
    }
    const navigate = session.navigate.bind(session);
    session.navigate = async (url, options) => {
      await this.#collect(session, 'main');
      await navigate(url, options);
      await session.execute(installRecorder);
    };
  }

  async #collect(session, label) {
    const lines = await session.execute(() => {
      const kept = window.__e2eConsole ?? [];
      window.__e2eConsole = [];
      return kept;
    });
    this.pages.get(label)?.push(...lines);
  }

  // Keeps the consoles so far, the driver's output and the log files below the data folder; call it
  // while the session is still open. Never throws: what cannot be read is kept as a note.
  async keep(session, dataHome) {
    for (const label of this.pages.keys()) {
      try {
        await session.switchTo(label, 5000);
        await this.#collect(session, label);
      } catch (e) {
        this.sources.push({ name: `note: the ${label} page's console could not be read`, text: String(e.message) });
      }
      this.sources.push({ name: `the ${label} page's console`, text: this.pages.get(label).join('\n') });
      this.pages.set(label, []);
    }
    await session.switchTo('main', 5000).catch(() => undefined);
    this.sources.push({ name: 'the program\'s and WebKitWebDriver\'s output', text: session.driverLog.join('') });
    for (const file of filesBelow(dataHome, (name) => name.endsWith('.log'))) this.sources.push({ name: file, text: fs.readFileSync(file, 'utf8') });
  }

  // Text the caller kept in another way (a program started without the driver).
  add(name, text) {
    this.sources.push({ name, text });
  }
}

// "FILE:LINE holds the access token's payload: LINE" for every line with token text, the token text
// in it masked; [] when none.
export function tokenLeaks(sources, tokens) {
  const found = [];
  // One needle per text: a token handed in and held again at the end is named once.
  const all = tokens.flatMap(needles).filter((needle, i, list) => list.findIndex((other) => other.text === needle.text) === i);
  for (const { name, text } of sources) {
    text.split('\n').forEach((line, i) => {
      const held = all.filter((needle) => line.includes(needle.text));
      if (held.length === 0) return;
      const masked = all.reduce((shown, needle) => shown.replaceAll(needle.text, '<…>'), line);
      found.push(`${name}:${i + 1} holds ${held.map((needle) => needle.what).join(', ')}: ${masked.slice(0, 300)}`);
    });
  }
  return found;
}

// The number of lines searched, for a check that must not pass on nothing.
export const linesIn = (sources) => sources.reduce((n, s) => n + (s.text ? s.text.split('\n').length : 0), 0);
