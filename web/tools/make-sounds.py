#!/usr/bin/env python3
"""Writes the five feedback sounds into web/public/sounds/.

    python3 web/tools/make-sounds.py [output folder]

The files are committed; run this only to change them. Formats, frame counts and the LIST chunk
of success and notification are fixed, because the native player and the web interface both ship
these exact bytes and the tests check their sizes.
"""
import math
import struct
import sys
from pathlib import Path

# (name, rate, bits, frames, with LIST chunk, tones as (frequency Hz, start s, length s, gain))
SOUNDS = [
    ("start", 44100, 16, 7952, False, [(440.0, 0.0, 0.10, 0.30), (554.37, 0.08, 0.10, 0.30)]),
    ("stop", 44100, 16, 9663, False, [(554.37, 0.0, 0.10, 0.30), (440.0, 0.08, 0.139, 0.30)]),
    ("error", 48000, 24, 45715, False, [(220.0, 0.0, 0.40, 0.25), (196.0, 0.30, 0.65, 0.25)]),
    ("success", 48000, 16, 71040, True,
     [(523.25, 0.0, 0.50, 0.22), (659.25, 0.12, 0.60, 0.22), (783.99, 0.24, 1.24, 0.22)]),
    ("notification", 48000, 16, 105600, True, [(440.0, 0.0, 1.0, 0.25), (523.25, 0.25, 1.95, 0.25)]),
]

CHANNELS = 2
# 14 bytes with its terminating zero, so the LIST chunk is 34 bytes in all.
SOFTWARE = b"voxlane sound\x00"


def sample(tones, t):
    value = 0.0
    for freq, start, length, gain in tones:
        u = t - start
        if u < 0.0 or u >= length:
            continue
        attack = min(1.0, u / 0.005)
        decay = math.exp(-4.0 * u / length) * (1.0 - u / length)
        value += gain * attack * decay * math.sin(2.0 * math.pi * freq * u)
    return max(-1.0, min(1.0, value))


def pcm(tones, rate, bits, frames):
    full = (1 << (bits - 1)) - 1
    out = bytearray()
    for i in range(frames):
        v = int(round(sample(tones, i / rate) * full))
        b = v.to_bytes(bits // 8, "little", signed=True)
        out += b * CHANNELS
    return bytes(out)


def wav(rate, bits, frames, with_list, data):
    block = CHANNELS * bits // 8
    fmt = struct.pack("<HHIIHH", 1, CHANNELS, rate, rate * block, block, bits)
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt
    if with_list:
        info = b"INFO" + b"ISFT" + struct.pack("<I", len(SOFTWARE)) + SOFTWARE
        chunks += b"LIST" + struct.pack("<I", len(info)) + info
    assert len(data) == frames * block
    chunks += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "public" / "sounds"
    out.mkdir(parents=True, exist_ok=True)
    for name, rate, bits, frames, with_list, tones in SOUNDS:
        body = wav(rate, bits, frames, with_list, pcm(tones, rate, bits, frames))
        (out / f"{name}.wav").write_bytes(body)
        print(f"{name}.wav: {len(body)} bytes")


if __name__ == "__main__":
    main()
