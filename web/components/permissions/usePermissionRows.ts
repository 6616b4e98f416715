// The rows of both permission screens (the one the application gate shows and the onboarding step):
// their statuses, the requests behind Allow, and the polling that follows a permission the user
// grants later in the system settings.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../../lib/bridge';
import { usePlatform } from '../../lib/usePlatform';
import { checkPermissions } from '../../providers/usePermissions';

export type RowStatus = 'pending' | 'requesting' | 'granted';

export interface PermissionRows {
  accessibility: RowStatus;
  microphone: RowStatus;
  allGranted: boolean;
  requestAccessibility: () => Promise<void>;
  requestMicrophone: () => Promise<void>;
}

const POLL_MS = 1000;

// The web view's own microphone request; its tracks are stopped at once, and a refusal or a missing
// device changes nothing: the native check decides.
async function probeWebViewMicrophone() {
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    for (const track of stream.getTracks()) track.stop();
  } catch {
    // Ignored on purpose.
  }
}

export function usePermissionRows(): PermissionRows {
  const { needsAccessibility } = usePlatform();
  const [accessibility, setAccessibility] = useState<RowStatus>('pending');
  const [microphone, setMicrophone] = useState<RowStatus>('pending');
  const [polling, setPolling] = useState(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const check = useCallback(async () => {
    const answer = await checkPermissions();
    if (!mounted.current) return answer;
    setAccessibility(!needsAccessibility || answer.accessibility ? 'granted' : 'pending');
    setMicrophone(answer.microphone ? 'granted' : 'pending');
    return answer;
  }, [needsAccessibility]);

  useEffect(() => {
    void check();
  }, [check]);

  useEffect(() => {
    if (!polling) return;
    const timer = setInterval(() => void check(), POLL_MS);
    return () => clearInterval(timer);
  }, [polling, check]);

  const allGranted = accessibility === 'granted' && microphone === 'granted';
  useEffect(() => {
    if (allGranted) setPolling(false);
  }, [allGranted]);

  const requestAccessibility = useCallback(async () => {
    setAccessibility('requesting');
    setPolling(true);
    try {
      await invoke('request_permissions');
    } catch {
      if (mounted.current) setAccessibility('pending');
    }
  }, []);

  const requestMicrophone = useCallback(async () => {
    setMicrophone('requesting');
    setPolling(true);
    try {
      await invoke('request_microphone_permission');
    } catch {
      if (mounted.current) setMicrophone('pending');
      return;
    }
    await probeWebViewMicrophone();
    await check();
  }, [check]);

  return { accessibility, microphone, allGranted, requestAccessibility, requestMicrophone };
}
