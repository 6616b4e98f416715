// The program's one version, as the native side reports it ("2.24.3"): every place that shows or
// sends a version takes it from here. Asked once per window; a failed question is asked again.
import { useEffect, useState } from 'react';
import { getVersion } from './bridge';

let asked: Promise<string> | undefined;

export function appVersion(): Promise<string> {
  asked ??= Promise.resolve()
    .then(getVersion)
    .catch((error: unknown) => {
      asked = undefined;
      throw error;
    });
  return asked;
}

// The version once it is known; null before (and when the native side cannot tell).
export function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    appVersion()
      .then((v) => current && setVersion(v))
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, []);
  return version;
}

// For tests: the next call asks again.
export function resetAppVersion() {
  asked = undefined;
}
