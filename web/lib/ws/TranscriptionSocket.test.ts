import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeSocket } from '../../test/fakeSocket';
import { TranscriptionSocket, transcriptionSocketUrl, type TranscriptionSocketHandlers } from './TranscriptionSocket';

function open(options: { token?: string | null; config?: Record<string, unknown>; handlers?: TranscriptionSocketHandlers } = {}) {
  const socket = new TranscriptionSocket({ baseUrl: 'ws://127.0.0.1:9', WebSocketImpl: FakeSocket, ...options });
  socket.connect();
  FakeSocket.last().open();
  return { socket, fake: FakeSocket.last() };
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeSocket.reset();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('TranscriptionSocket', () => {
  it.each([
    ['a plain token', 'abc.def.ghi', 'ws://h:1/ws/transcribe?token=abc.def.ghi'],
    ['characters a query must escape', 'a+b/c=d&e f?#é', 'ws://h:1/ws/transcribe?token=a%2Bb%2Fc%3Dd%26e%20f%3F%23%C3%A9'],
    ['no token', null, 'ws://h:1/ws/transcribe'],
    ['an empty token', '', 'ws://h:1/ws/transcribe'],
  ])('addresses the socket with %s', (_name, token, url) => {
    expect(transcriptionSocketUrl('ws://h:1', token)).toBe(url);
    expect(new URL(url).searchParams.get('token')).toBe(token || null);
  });

  it('sends the configuration first on every open, in its key order', () => {
    const { fake } = open({ config: { enhance: false, app_context: '{"a":1}' } });
    expect(fake.sent).toEqual(['{"command":"config","sample_rate":16000,"channels":1,"enhance":false,"app_context":"{\\"a\\":1}"}']);
    expect(transcriptionSocketUrl('ws://127.0.0.1:9')).toBe(fake.url);

    // After an unclean loss the new connection gets the opening configuration again, and only that.
    const { socket, fake: plain } = open();
    expect(plain.sent).toEqual(['{"command":"config","sample_rate":16000,"channels":1,"enhance":true}']);
    socket.sendConfig({ enhance: true, language: 'de' });
    plain.closed({ wasClean: false });
    vi.advanceTimersByTime(1000);
    FakeSocket.last().open();
    expect(FakeSocket.last().sent).toEqual(['{"command":"config","sample_rate":16000,"channels":1,"enhance":true}']);
  });

  it('turns each operation into its frame', () => {
    const { socket, fake } = open();
    fake.sent = [];
    const results = [
      socket.sendConfig({ enhance: true, command: 'stop' }),
      socket.sendAudioChunk(new Uint8Array([1, 2, 3])),
      socket.sendAudioChunk(new Uint8Array([9, 4, 5, 6]).subarray(1, 3)),
      socket.sendAudioBase64('AAEC/w=='),
      socket.stop(),
      socket.reset(),
      socket.process(),
      socket.requestStatus(),
    ];
    expect(results).toEqual(Array(8).fill(true));
    expect(fake.sent).toEqual([
      '{"command":"config","enhance":true}',
      new Uint8Array([1, 2, 3]),
      new Uint8Array([4, 5]),
      new Uint8Array([0, 1, 2, 255]),
      '{"command":"stop"}',
      '{"command":"reset"}',
      '{"command":"process"}',
      '{"command":"status"}',
    ]);
    // Text that is no Base64 sends nothing.
    expect(socket.sendAudioBase64('not base64!')).toBe(false);
    expect(fake.sent).toHaveLength(8);
  });

  it('sends nothing while not connected', () => {
    const socket = new TranscriptionSocket({ baseUrl: 'ws://127.0.0.1:9', token: 't', WebSocketImpl: FakeSocket });
    expect([socket.stop(), socket.sendAudioChunk(new Uint8Array([1])), socket.isConnected(), socket.getState()]).toEqual([
      false,
      false,
      false,
      'disconnected',
    ]);
    socket.connect();
    expect([socket.sendConfig({}), socket.getState()]).toEqual([false, 'connecting']);
    expect(FakeSocket.last().sent).toEqual([]);
  });

  it('hands the three server messages to their handlers and ignores everything else', () => {
    const seen: [string, unknown][] = [];
    const handlers: TranscriptionSocketHandlers = {
      onTranscription: (m) => seen.push(['transcription', m]),
      onStatus: (m) => seen.push(['status', m]),
      onError: (m) => seen.push(['error', m]),
    };
    const { fake } = open({ handlers });
    const frames: [unknown, [string, unknown] | null][] = [
      ['{"type":"transcription","text":"hi","is_final":false}', ['transcription', { type: 'transcription', text: 'hi', is_final: false }]],
      ['{"type":"status","message":"processing"}', ['status', { type: 'status', message: 'processing' }]],
      ['{"type":"error","message":"bad","code":"x"}', ['error', { type: 'error', message: 'bad', code: 'x' }]],
      ['{"type":"pong"}', null],
      ['{"text":"no type"}', null],
      ['not json', null],
      ['null', null],
      ['"status"', null],
      [new Uint8Array([123, 125]).buffer, null],
    ];
    for (const [data, expected] of frames) {
      seen.length = 0;
      fake.message(data);
      expect(seen).toEqual(expected ? [expected] : []);
    }
  });

  it('swallows a handler that throws, and keeps delivering', () => {
    const statuses: string[] = [];
    const { fake } = open({
      handlers: {
        onTranscription: () => {
          throw new Error('page bug');
        },
        onStatus: (m) => statuses.push(m.message),
        onConnectionChange: () => {
          throw new Error('page bug');
        },
      },
    });
    expect(() => fake.message('{"type":"transcription","text":"a","is_final":true}')).not.toThrow();
    fake.message('{"type":"status","message":"ready"}');
    expect(statuses).toEqual(['ready']);
  });
});
