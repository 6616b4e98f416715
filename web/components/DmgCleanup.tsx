// Asks once per page load whether the installer's disk image is still mounted. Only macOS installs
// from a disk image; everywhere else the native side answers none and nothing is shown.
import { useEffect } from 'react';
import { invoke } from '../lib/bridge';

let asked = false;

export function DmgCleanup() {
  useEffect(() => {
    // Once, also when a development build mounts every component twice.
    if (asked) return;
    asked = true;
    invoke<string | null>('check_dmg_mounted')
      .then((volume) => {
        // The eject prompt belongs to the macOS build, which this one is not.
        if (volume) console.info('[DmgCleanup] Installer volume still mounted:', volume);
      })
      .catch(() => undefined);
  }, []);
  return null;
}
