import { describe, expect, it } from 'vitest';
import { redactSocketUrl } from './redactSocketUrl';

describe('redactSocketUrl', () => {
  it.each([
    ['a token', 'wss://api.example.test/ws/transcribe?token=eyJ.abc.def', 'wss://api.example.test/ws/transcribe?token=redacted'],
    ['several values and a fragment', 'ws://127.0.0.1:9/ws/sync?token=a%2Bb&device=d1&token=again#frag', 'ws://127.0.0.1:9/ws/sync?token=redacted&device=redacted'],
    ['a name without value', 'ws://h/ws?secret', 'ws://h/ws?secret=redacted'],
    ['credentials in the address', 'ws://user:pass@h/ws', 'ws://h/ws'],
    ['no query', 'ws://h:1/ws/transcribe', 'ws://h:1/ws/transcribe'],
    ['no address at all', 'not a url?token=abc', 'not a url?redacted'],
    ['no address, no query', 'not a url', 'not a url'],
  ])('%s', (_name, url, logged) => {
    expect(redactSocketUrl(url)).toBe(logged);
  });
});
