import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { appIconImages as images } from './appIconImages';
import { AppIconTable } from './appIconTable';
import { getAppIcon } from './getAppIcon';

type Lookup = [name: string | undefined, bundleId: string | undefined, icon: string | undefined];

describe('getAppIcon', () => {
  describe('exact keys: the bundle id first, then the name', () => {
    it.each<Lookup>([
      ['chrome', 'WindowsTerminal.exe', images.windowsTerminal],
      ['chrome', 'chrome.exe', images.chrome],
      [undefined, 'com.apple.iBooksX', images.appleBooks],
      ['Slack', 'COM.APPLE.IBOOKSX', images.appleBooks],
      ['', 'com.Apple.ibooksx', images.appleBooks],
      ['Bücher', undefined, images.appleBooks],
      ['BÜCHER', '', images.appleBooks],
      ['Voxlane', undefined, images.voxlane],
      ['x', undefined, images.x],
      ['v0', undefined, images.v0],
      ['XD', undefined, images.adobeXD],
      ['Explorer.EXE', undefined, images.fileExplorer],
      ['firefox', undefined, images.firefox],
      ['TablePlus', undefined, images.tableplus],
    ])('name %j, bundle id %j', (name, bundleId, icon) => {
      expect(getAppIcon(name, bundleId)).toBe(icon);
    });
  });

  describe('containment, in table order', () => {
    it.each<Lookup>([
      ['WINWORD', undefined, images.word],
      ['ms-teams', undefined, images.microsoftTeams],
      // The bundle id takes no part in the search: only the name's "word" decides.
      ['WINWORD', 'com.example.unknown', images.word],
      // The first key that contains the name.
      ['a', undefined, images.aider],
      ['nvim-qt', undefined, images.neovim],
      ['notepad', undefined, undefined],
      ['POWERPNT', undefined, undefined],
      ['olk', undefined, undefined],
      // Inputs are not trimmed.
      [' slack', undefined, images.slack],
      [undefined, 'slack', images.slack],
    ])('name %j, bundle id %j', (name, bundleId, icon) => {
      expect(getAppIcon(name, bundleId)).toBe(icon);
    });
  });

  describe('containment skips keys under three characters and a trailing ".exe"', () => {
    it.each<Lookup>([
      // Once swallowed by the key "x".
      ['sublime_text', undefined, images.sublimeText],
      ['xdg-open', undefined, undefined],
      ['vlc-x11', undefined, images.vlc],
      ['WINWORD.EXE', undefined, images.word],
      ['ms-teams.exe', undefined, images.microsoftTeams],
      ['notepad.exe', undefined, undefined],
      ['.exe', undefined, undefined],
      ['', undefined, undefined],
      [undefined, undefined, undefined],
    ])('name %j', (name, bundleId, icon) => {
      expect(getAppIcon(name, bundleId)).toBe(icon);
    });
  });

  // As our context capture reports them: the executable's file name, or the WM_CLASS class.
  describe('Linux names', () => {
    it.each<[name: string, icon: string]>([
      ['chromium', images.chrome],
      ['Chromium-browser', images.chrome],
      ['Google-chrome', images.chrome],
      ['chrome', images.chrome],
      ['firefox-esr', images.firefox],
      ['Firefox-esr', images.firefox],
      ['msedge', images.edge],
      ['Microsoft-edge', images.edge],
      ['brave-browser', images.brave],
      ['vivaldi-bin', images.vivaldi],
      ['Code', images.visualStudioCode],
      ['code-oss', images.visualStudioCode],
      ['sublime_text', images.sublimeText],
      ['Sublime_text', images.sublimeText],
      ['jetbrains-idea-ce', images.intellijIDEA],
      ['jetbrains-pycharm-ce', images.pycharm],
      ['jetbrains-studio', images.androidStudio],
      ['vim.gtk3', images.vim],
      ['zed-editor', images.zed],
      ['dev.zed.Zed', images.zed],
      ['thunderbird', images.thunderbird],
      ['Discord', images.discord],
      ['signal-desktop', images.signal],
      ['telegram-desktop', images.telegram],
      ['TelegramDesktop', images.telegram],
      ['skypeforlinux', images.skype],
      ['teams-for-linux', images.microsoftTeams],
      ['nautilus', images.fileExplorer],
      ['org.gnome.Nautilus', images.fileExplorer],
      ['Thunar', images.fileExplorer],
      ['dolphin', images.fileExplorer],
      ['gnome-terminal-server', images.terminal],
      ['Gnome-terminal', images.terminal],
      ['konsole', images.terminal],
      ['XTerm', images.terminal],
      ['Xfce4-terminal', images.terminal],
      ['kitty', images.terminal],
      ['Alacritty', images.alacritty],
      ['warp-terminal', images.warp],
    ])('%s', (name, icon) => {
      expect(getAppIcon(name)).toBe(icon);
    });
  });
});

describe('AppIconTable', () => {
  it('holds every key in lower case, since lookups compare lower-cased inputs', () => {
    const keys = [...AppIconTable.keys()];
    expect(keys.filter((key) => key !== key.toLowerCase())).toEqual([]);
  });

  it('points every key at one of the icons, 171 of them, the file icons under "/assets/"', () => {
    const icons = new Set(AppIconTable.values());
    expect(icons).toEqual(new Set(Object.values(images)));
    expect(icons.size).toBe(171);
    expect(AppIconTable.get('gemini')).toBe('/assets/gemini.svg');
    expect(AppIconTable.get('com.apple.ibooksx')).not.toMatch(/^\/assets\//);
    // The program's own entry is the product icon's drawing, inline.
    const own = AppIconTable.get('voxlane')!;
    expect(own.startsWith('data:image/svg+xml;base64,')).toBe(true);
    expect(Buffer.from(own.split(',')[1], 'base64').toString()).toBe(
      readFileSync(resolve(import.meta.dirname, '../../public/voxlane-icon.svg'), 'utf8'),
    );
  });
});

describe('the indexed containment search', () => {
  // The search as the rule states it: the first key in table order, of three characters or more.
  const plainSearch = (name: string) => {
    const lower = name.toLowerCase();
    if (AppIconTable.has(lower)) return AppIconTable.get(lower);
    const searched = lower.endsWith('.exe') ? lower.slice(0, -4) : lower;
    if (!searched) return undefined;
    for (const [key, icon] of AppIconTable) {
      if (key.length >= 3 && (searched.includes(key) || key.includes(searched))) return icon;
    }
    return undefined;
  };

  it('finds what a walk over the whole table finds, for pieces of every key and names around them', () => {
    const names = new Set<string>(['\0', 'a\0b', 'zzz', 'ü', 'x-\u00e9']);
    for (const key of AppIconTable.keys()) {
      names.add(`${key.slice(1)}`).add(`${key.slice(0, -1)}`).add(`my ${key} app`).add(`${key}.exe`);
      names.add(key.slice(Math.floor(key.length / 3), Math.ceil((2 * key.length) / 3) + 1));
    }
    const differing = [...names].filter((name) => getAppIcon(name) !== plainSearch(name));
    expect(differing).toEqual([]);
  });
});
