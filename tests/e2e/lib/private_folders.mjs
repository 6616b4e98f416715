// Folders of the user's own that a test program writes into, kept inside one temporary folder: the
// data folder, the configuration folder, and the Downloads folder that user-dirs.dirs names there. A
// folder the program asks the desktop to show opens nothing on the shared test desktop.
//
//   const folders = privateFolders('voxlane-e2e-downloads-');
//   await startSession({ program, env: { ...folders.env, VOXLANE_API_URL: standin.url } });
//   ... fs.readdirSync(folders.downloads) ...
//   folders.remove();
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function privateFolders(prefix) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const dataHome = path.join(home, 'data');
  const configHome = path.join(home, 'config');
  const downloads = path.join(home, 'Downloads');
  fs.mkdirSync(path.join(dataHome, 'applications'), { recursive: true });
  fs.mkdirSync(configHome, { recursive: true });
  fs.writeFileSync(path.join(configHome, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  fs.writeFileSync(
    path.join(dataHome, 'applications', 'e2e-folders.desktop'),
    '[Desktop Entry]\nType=Application\nName=Folders\nExec=true %u\nMimeType=inode/directory;\nNoDisplay=true\n',
  );
  fs.writeFileSync(path.join(configHome, 'mimeapps.list'), '[Default Applications]\ninode/directory=e2e-folders.desktop\n');
  return {
    home,
    dataHome,
    configHome,
    downloads,
    env: { XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: configHome, NO_AT_BRIDGE: '1' },
    remove: () => fs.rmSync(home, { recursive: true, force: true }),
  };
}
