// The microphone list and choice. The native side does all audio capture; the web interface only
// lists the input devices it reports and passes the user's choice back.
import { invoke } from '../bridge';

export interface MicrophoneDevice {
  // The device's name as the native side reports it; also what `audio_set_device` takes.
  deviceId: string;
  label: string;
  kind: 'audioinput';
  groupId: string;
  isDefault: boolean;
}

interface NativeDevice {
  name: string | null;
  isDefault: boolean;
}

export class AudioCaptureError extends Error {
  readonly type: string;
  readonly originalError?: Error;

  constructor(type: string, message: string, originalError?: unknown) {
    super(message);
    this.name = 'AudioCaptureError';
    this.type = type;
    // A command fails with its error text; only a real error object is kept.
    if (originalError instanceof Error) this.originalError = originalError;
  }
}

export class AudioCaptureService {
  // The native list, in the order the audio host gives it.
  async getDevices(): Promise<MicrophoneDevice[]> {
    let devices: NativeDevice[];
    try {
      devices = await invoke<NativeDevice[]>('audio_list_devices');
    } catch (error) {
      throw new AudioCaptureError('permission_denied', 'Cannot enumerate audio devices', error);
    }
    // A device without a name can only be reached as the default input (an empty choice).
    return devices.map(({ name, isDefault }) => ({
      deviceId: name ?? '',
      label: name ?? '',
      kind: 'audioinput',
      groupId: '',
      isDefault: Boolean(isDefault),
    }));
  }

  // Never rejects: a refused choice is logged and the caller goes on as if it applied. Null asks the
  // native side for the system's default input.
  async selectDevice(deviceId?: string | null): Promise<void> {
    const name = !deviceId || deviceId === 'default' ? null : deviceId;
    try {
      await invoke('audio_set_device', { name });
    } catch (error) {
      console.error('Failed to set audio device in backend:', error);
    }
  }
}

let service: AudioCaptureService | undefined;

export function getAudioCaptureService(): AudioCaptureService {
  service ??= new AudioCaptureService();
  return service;
}

// The device a refresh selects when nothing is selected yet: the default one, else the first.
export function initialDevice(devices: MicrophoneDevice[]): MicrophoneDevice | undefined {
  return devices.find((device) => device.isDefault) ?? devices[0];
}

// The name the microphone notice shows for the selection.
export function microphoneLabel(devices: MicrophoneDevice[], selectedDeviceId: string | null): string {
  return devices.find((device) => device.deviceId === selectedDeviceId)?.label ?? 'Microphone';
}
