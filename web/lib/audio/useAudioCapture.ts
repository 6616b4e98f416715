// A page's microphone list and selection, filled by `refreshDevices`.
import { useCallback, useState } from 'react';
import { getAudioCaptureService, initialDevice, type MicrophoneDevice } from './capture';

export interface AudioCaptureState {
  devices: MicrophoneDevice[];
  selectedDeviceId: string | null;
  refreshDevices: () => Promise<void>;
}

export function useAudioCapture(): AudioCaptureState {
  const [devices, setDevices] = useState<MicrophoneDevice[]>([]);
  const [selectedDeviceId, setSelectedDeviceId] = useState<string | null>(null);

  // Overlapping refreshes each store their list when their call completes; a failed listing keeps
  // the previous list and selection.
  const refreshDevices = useCallback(async () => {
    let list: MicrophoneDevice[];
    try {
      list = await getAudioCaptureService().getDevices();
    } catch {
      return;
    }
    setDevices(list);
    setSelectedDeviceId((current) => current ?? initialDevice(list)?.deviceId ?? null);
  }, []);

  return { devices, selectedDeviceId, refreshDevices };
}
