// The microphone the home page's notice names: the one chosen in the settings (stored by name) while
// the native side lists it, else what a list refresh selects, the default device or else the first.
import { initialDevice, type MicrophoneDevice } from '../../lib/audio/capture';

export function microphoneInUse(
  devices: MicrophoneDevice[],
  selectedMicrophoneName: string | null | undefined,
): MicrophoneDevice | undefined {
  const chosen = selectedMicrophoneName ? devices.find((device) => device.deviceId === selectedMicrophoneName) : undefined;
  return chosen ?? initialDevice(devices);
}
