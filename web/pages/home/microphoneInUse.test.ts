import { describe, expect, it } from 'vitest';
import { microphoneLabel, type MicrophoneDevice } from '../../lib/audio/capture';
import { microphoneInUse } from './microphoneInUse';

const device = (name: string, isDefault = false): MicrophoneDevice => ({
  deviceId: name,
  label: name,
  kind: 'audioinput',
  groupId: '',
  isDefault,
});

describe('microphoneInUse', () => {
  const listed = [device('Built-in'), device('USB Mic', true), device('Headset')];

  it.each<[string, MicrophoneDevice[], string | null | undefined, string]>([
    ['the chosen one when listed', listed, 'Headset', 'Headset'],
    ['the default when the chosen one is gone', listed, 'Unplugged', 'USB Mic'],
    ['the default when none is chosen', listed, null, 'USB Mic'],
    ['the default for an empty name', listed, '', 'USB Mic'],
    ['the first without a default', [device('A'), device('B')], undefined, 'A'],
    ['no list: the notice\'s general name', [], 'Headset', 'Microphone'],
  ])('%s', (_what, devices, chosen, label) => {
    expect(microphoneLabel(devices, microphoneInUse(devices, chosen)?.deviceId ?? null)).toBe(label);
  });

  it('matches the stored name exactly', () => {
    expect(microphoneInUse(listed, 'headset')?.deviceId).toBe('USB Mic');
  });
});
