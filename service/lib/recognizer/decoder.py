# pocketsphinx's decoder loaded once, forked for each piece of a recording.
# argv[1]: the model folder; argv[2]: decoder settings as a JSON object ({"-beam": 1e-48, ...}).
#
# Input on standard input: frames of [u32 id][u32 limit in ms][u32 length] (little-endian) followed
# by `length` bytes of 16 kHz s16le mono PCM. Each frame is decoded in a child forked from this
# process, so the loaded model is shared rather than loaded again, pieces are decoded side by side,
# and a decoder that crashes or stalls takes only its own piece with it: a child still running after
# its limit is killed. Output: {"ready": true} once the model is loaded, then one JSON line per
# frame, {"id": N, "text": "..."} or {"id": N, "error": "..."}, in the order pieces finish, each
# child's "pid" in a {"id": N, "pid": P} line when it starts. The end of the input ends the process
# and its children.
import json
import os
import selectors
import signal
import struct
import sys
import time

from pocketsphinx import Decoder

# Settings that pocketsphinx reads as floating-point numbers; other numbers are integers.
FLOATS = {
    '-beam', '-wbeam', '-pbeam', '-lpbeam', '-lponlybeam', '-fwdflatbeam', '-fwdflatwbeam',
    '-lw', '-fwdflatlw', '-bestpathlw', '-wip', '-pip', '-silprob', '-fillprob', '-uw', '-ascale',
}


def load(model, settings):
    config = Decoder.default_config()
    config.set_string('-hmm', os.path.join(model, 'en-us'))
    config.set_string('-lm', os.path.join(model, 'en-us.lm.bin'))
    config.set_string('-dict', os.path.join(model, 'cmudict-en-us.dict'))
    config.set_string('-logfn', '/dev/null')
    for name, value in settings.items():
        if isinstance(value, bool):
            config.set_boolean(name, value)
        elif name in FLOATS:
            config.set_float(name, float(value))
        elif isinstance(value, int):
            config.set_int(name, value)
        else:
            config.set_string(name, str(value))
    return Decoder(config)


# Fed as a stream in blocks, as pocketsphinx's own programs feed it, so that its live cepstral mean
# follows the speech from the model's starting estimate as it did for the service's earlier
# recogniser. One whole-utterance call scored better on the en-us voices of bench/service/corpus.mjs
# but heard espeak-ng's own voice as almost nothing (bench/README.md).
BLOCK = 4096


def decode(dec, pcm):
    dec.start_utt()
    for start in range(0, len(pcm), BLOCK):
        dec.process_raw(pcm[start:start + BLOCK], False, False)
    dec.end_utt()
    hyp = dec.hyp()
    return hyp.hypstr if hyp is not None else ''


class Server:
    def __init__(self, dec):
        self.dec = dec
        self.selector = selectors.DefaultSelector()
        self.inbox = bytearray()
        self.children = {}  # result pipe fd -> {id, pid, deadline, out}
        self.stdin = sys.stdin.buffer.fileno()
        os.set_blocking(self.stdin, False)
        self.selector.register(self.stdin, selectors.EVENT_READ)

    def send(self, message):
        sys.stdout.write(json.dumps(message) + '\n')
        sys.stdout.flush()

    def start(self, ident, limit_ms, pcm):
        read_end, write_end = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(read_end)
            try:
                reply = {'id': ident, 'text': decode(self.dec, pcm)}
            except Exception as err:
                reply = {'id': ident, 'error': str(err) or type(err).__name__}
            data = (json.dumps(reply) + '\n').encode()
            while data:
                data = data[os.write(write_end, data):]
            os._exit(0)
        os.close(write_end)
        self.children[read_end] = {'id': ident, 'pid': pid, 'deadline': time.monotonic() + limit_ms / 1000, 'out': bytearray()}
        self.selector.register(read_end, selectors.EVENT_READ)
        self.send({'id': ident, 'pid': pid})

    def finish(self, fd, error=None):
        child = self.children.pop(fd)
        self.selector.unregister(fd)
        os.close(fd)
        if error:
            os.kill(child['pid'], signal.SIGKILL)
        os.waitpid(child['pid'], 0)
        if error is None:
            try:
                reply = json.loads(child['out'])
                reply['id'] = child['id']
            except ValueError:
                reply = None
            if reply is None or ('text' not in reply and 'error' not in reply):
                error = 'the decoder ended without a result'
        self.send({'id': child['id'], 'error': error} if error else reply)

    def take_frames(self):
        while len(self.inbox) >= 12:
            ident, limit_ms, length = struct.unpack_from('<III', self.inbox)
            if len(self.inbox) < 12 + length:
                return
            pcm = bytes(self.inbox[12:12 + length])
            del self.inbox[:12 + length]
            self.start(ident, limit_ms, pcm)

    def run(self):
        while True:
            now = time.monotonic()
            timeout = min((c['deadline'] for c in self.children.values()), default=None)
            events = self.selector.select(None if timeout is None else max(0, timeout - now))
            for key, _ in events:
                fd = key.fd
                if fd == self.stdin:
                    data = os.read(fd, 1 << 20)
                    if not data:
                        return
                    self.inbox += data
                    self.take_frames()
                else:
                    data = os.read(fd, 1 << 16)
                    if data:
                        self.children[fd]['out'] += data
                    else:
                        self.finish(fd)
            now = time.monotonic()
            for fd in [fd for fd, c in self.children.items() if c['deadline'] <= now]:
                self.finish(fd, 'the decoder took too long')

    def close(self):
        for child in self.children.values():
            os.kill(child['pid'], signal.SIGKILL)
        for child in self.children.values():
            os.waitpid(child['pid'], 0)


def main():
    dec = load(sys.argv[1], json.loads(sys.argv[2]) if len(sys.argv) > 2 else {})
    # No decode here: a child starts from the model's own estimate of the cepstral mean, which an
    # utterance in this process would move.
    server = Server(dec)
    server.send({'ready': True})
    try:
        server.run()
    finally:
        server.close()


if __name__ == '__main__':
    main()
