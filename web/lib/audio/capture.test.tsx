// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../../test/fakeDesktop';
import { AudioCaptureError, getAudioCaptureService, microphoneLabel } from './capture';
import { useAudioCapture } from './useAudioCapture';

let fake: FakeDesktop;
beforeEach(() => {
  fake = installFakeDesktop();
});
afterEach(() => {
  removeFakeDesktop();
  vi.restoreAllMocks();
});

const listing = (...devices: { name: string | null; isDefault: boolean }[]) =>
  fake.respond('audio_list_devices', () => devices);

describe('AudioCaptureService', () => {
  it('is one object', () => {
    expect(getAudioCaptureService()).toBe(getAudioCaptureService());
  });

  it('maps the native list in its order, names unchanged', async () => {
    listing({ name: 'USB Mikrofon – Büro 2', isDefault: false }, { name: 'Built-in Audio', isDefault: true }, { name: null, isDefault: false });
    expect(await getAudioCaptureService().getDevices()).toEqual([
      { deviceId: 'USB Mikrofon – Büro 2', label: 'USB Mikrofon – Büro 2', kind: 'audioinput', groupId: '', isDefault: false },
      { deviceId: 'Built-in Audio', label: 'Built-in Audio', kind: 'audioinput', groupId: '', isDefault: true },
      { deviceId: '', label: '', kind: 'audioinput', groupId: '', isDefault: false },
    ]);
    expect(fake.calls).toEqual([{ cmd: 'audio_list_devices', args: {} }]);
  });

  it.each([
    ['an error text', 'Failed to enumerate input devices: no host', undefined],
    ['an error object', new Error('gone'), 'gone'],
  ])('turns a failed listing with %s into permission_denied', async (_, failure, original) => {
    fake.respond('audio_list_devices', () => {
      throw failure;
    });
    const error = await getAudioCaptureService().getDevices().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(AudioCaptureError);
    expect(error).toMatchObject({ name: 'AudioCaptureError', type: 'permission_denied', message: 'Cannot enumerate audio devices' });
    expect((error as AudioCaptureError).originalError?.message).toBe(original);
  });

  it.each([
    [undefined, null],
    ['', null],
    ['default', null],
    [null, null],
    ['Büro Mikrofon (2)', 'Büro Mikrofon (2)'],
    ['Default', 'Default'],
  ])('selectDevice(%j) sends name %j', async (deviceId, name) => {
    fake.respond('audio_set_device', () => null);
    await getAudioCaptureService().selectDevice(deviceId);
    expect(fake.calls).toEqual([{ cmd: 'audio_set_device', args: { name } }]);
  });

  it('never rejects a refused choice, and logs it', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.respond('audio_set_device', () => {
      throw 'poisoned lock';
    });
    await expect(getAudioCaptureService().selectDevice('Mic')).resolves.toBeUndefined();
    expect(logged).toHaveBeenCalledWith('Failed to set audio device in backend:', 'poisoned lock');
  });
});

describe('useAudioCapture', () => {
  const mounted = () => renderHook(() => useAudioCapture());

  it('starts empty, and the notice names "Microphone"', () => {
    const { result } = mounted();
    expect(result.current.devices).toEqual([]);
    expect(result.current.selectedDeviceId).toBeNull();
    expect(microphoneLabel(result.current.devices, result.current.selectedDeviceId)).toBe('Microphone');
  });

  it.each([
    ['the default device', [{ name: 'A', isDefault: false }, { name: 'B', isDefault: true }], 'B'],
    ['the first device when none is default', [{ name: 'A', isDefault: false }, { name: 'B', isDefault: false }], 'A'],
    ['nothing in an empty list', [], null],
  ])('selects %s', async (_, devices, selected) => {
    listing(...devices);
    const { result } = mounted();
    await act(() => result.current.refreshDevices());
    expect(result.current.devices.map((d) => d.deviceId)).toEqual(devices.map((d) => d.name));
    expect(result.current.selectedDeviceId).toBe(selected);
  });

  it('keeps a selection across refreshes, even when the device went away', async () => {
    listing({ name: 'Headset', isDefault: true });
    const { result } = mounted();
    await act(() => result.current.refreshDevices());
    listing({ name: 'Built-in', isDefault: true });
    await act(() => result.current.refreshDevices());
    expect(result.current.devices.map((d) => d.deviceId)).toEqual(['Built-in']);
    expect(result.current.selectedDeviceId).toBe('Headset');
    expect(microphoneLabel(result.current.devices, result.current.selectedDeviceId)).toBe('Microphone');
  });

  it('keeps the previous list and selection when listing fails', async () => {
    listing({ name: 'Čeština – mikrofon', isDefault: true });
    const { result } = mounted();
    await act(() => result.current.refreshDevices());
    fake.respond('audio_list_devices', () => {
      throw 'Failed to enumerate input devices: busy';
    });
    await act(() => result.current.refreshDevices());
    expect(result.current.devices.map((d) => d.label)).toEqual(['Čeština – mikrofon']);
    expect(microphoneLabel(result.current.devices, result.current.selectedDeviceId)).toBe('Čeština – mikrofon');
  });

  it('lets the refresh that completes last decide the list', async () => {
    const answers: ((list: unknown) => void)[] = [];
    fake.respond('audio_list_devices', () => new Promise((resolve) => answers.push(resolve)));
    const { result } = mounted();
    let first!: Promise<void>, second!: Promise<void>;
    act(() => {
      first = result.current.refreshDevices();
      second = result.current.refreshDevices();
    });
    await act(async () => {
      answers[1]([{ name: 'second', isDefault: true }]);
      await second;
      answers[0]([{ name: 'first', isDefault: true }]);
      await first;
    });
    expect(result.current.devices.map((d) => d.deviceId)).toEqual(['first']);
    expect(result.current.selectedDeviceId).toBe('second');
  });
});
