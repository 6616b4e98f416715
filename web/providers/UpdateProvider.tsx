// Newer versions learnt while the application runs: from a check (the tray's "Check for Updates")
// or from the service's answers, whose header X-Latest-App-Version names the newest release.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { wrapPlatformFetch } from '../api/platformFetch';
import { check, getVersion, relaunch, subscribe, type DownloadEvent, type Update } from '../lib/bridge';
import { compareVersions } from '../lib/compareVersions';
import { updateCheckOptions } from '../lib/systemSettings';

export const CHECK_FOR_UPDATES_EVENT = 'check-for-updates';
export const LATEST_VERSION_HEADER = 'X-Latest-App-Version';

export interface UpdateValue {
  updateAvailable: boolean;
  updateVersion: string | null;
  update: Update | null;
  isChecking: boolean;
  isDownloading: boolean;
  downloadProgress: number;
  checkForUpdates: () => Promise<void>;
  installUpdate: () => Promise<void>;
  dismissUpdate: () => void;
}

const UpdateContext = createContext<UpdateValue | null>(null);

// Counts the download's bytes into a whole percentage; a download without a length stays at 0.
export function progressCounter(onProgress: (percent: number) => void) {
  let total = 0;
  let received = 0;
  return (event: DownloadEvent) => {
    if (event.event === 'Started') {
      total = event.data.contentLength ?? 0;
    } else if (event.event === 'Progress') {
      received += event.data.chunkLength;
      if (total > 0) onProgress(Math.round((received / total) * 100));
    }
  };
}

export function UpdateProvider({ children }: { children: ReactNode }) {
  const [runningVersion, setRunningVersion] = useState<string | null>(null);
  const [updateAvailable, setUpdateAvailable] = useState(false);
  const [updateVersion, setUpdateVersion] = useState<string | null>(null);
  const [update, setUpdate] = useState<Update | null>(null);
  const [isChecking, setIsChecking] = useState(false);
  const [isDownloading, setIsDownloading] = useState(false);
  const [downloadProgress, setDownloadProgress] = useState(0);
  // Read by the response observer, which outlives renders.
  const dismissed = useRef(false);

  const checkForUpdates = useCallback(async () => {
    setIsChecking(true);
    try {
      const found = await check(updateCheckOptions());
      if (found) {
        setUpdate(found);
        setUpdateVersion(found.version);
        setUpdateAvailable(true);
        dismissed.current = false;
      }
    } catch (error) {
      console.error('[UpdateContext] Check failed:', error);
    } finally {
      setIsChecking(false);
    }
  }, []);

  useEffect(() => {
    let current = true;
    getVersion()
      .then((version) => current && setRunningVersion(version))
      .catch(() => undefined);
    const unlisten = subscribe(CHECK_FOR_UPDATES_EVENT, () => void checkForUpdates());
    return () => {
      current = false;
      unlisten();
    };
  }, [checkForUpdates]);

  useEffect(() => {
    if (runningVersion === null) return;
    return wrapPlatformFetch((next) => async (input, init) => {
      const response = await next(input, init);
      const latest = response.headers.get(LATEST_VERSION_HEADER);
      if (latest && latest !== runningVersion && !dismissed.current && compareVersions(latest, runningVersion) === 1) {
        setUpdateVersion(latest);
        setUpdateAvailable(true);
      }
      return response;
    });
  }, [runningVersion]);

  const installUpdate = useCallback(async () => {
    let handle = update;
    if (!handle) {
      // Known only from a response header: the updater needs a handle of its own first.
      setIsDownloading(true);
      setDownloadProgress(0);
      try {
        handle = await check(updateCheckOptions());
      } catch (error) {
        console.error('[UpdateContext] Check before install failed:', error);
        setIsDownloading(false);
        return;
      }
      if (!handle) {
        setIsDownloading(false);
        return;
      }
      setUpdate(handle);
    }
    setIsDownloading(true);
    setDownloadProgress(0);
    try {
      const count = progressCounter(setDownloadProgress);
      await handle.downloadAndInstall((event) => {
        count(event);
        if (event.event === 'Finished') setDownloadProgress(100);
      });
      await relaunch();
    } catch (error) {
      console.error('[UpdateContext] Install failed:', error);
      setIsDownloading(false);
    }
  }, [update]);

  const dismissUpdate = useCallback(() => {
    dismissed.current = true;
    setUpdateAvailable(false);
  }, []);

  const value = useMemo(
    () => ({
      updateAvailable,
      updateVersion,
      update,
      isChecking,
      isDownloading,
      downloadProgress,
      checkForUpdates,
      installUpdate,
      dismissUpdate,
    }),
    [updateAvailable, updateVersion, update, isChecking, isDownloading, downloadProgress, checkForUpdates, installUpdate, dismissUpdate],
  );
  return <UpdateContext.Provider value={value}>{children}</UpdateContext.Provider>;
}

export function useUpdate(): UpdateValue {
  const value = useContext(UpdateContext);
  if (!value) throw new Error('useUpdate must be used within UpdateProvider');
  return value;
}
