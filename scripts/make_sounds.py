#!/usr/bin/env python3
"""Writes the two short feedback sounds of the analysis window into data/.

nice.wav: two rising notes (a peak was found); oof.wav: a falling low note (no peak).
Run once by hand; the WAV files are committed.
"""
import math
import struct
import wave
from pathlib import Path

RATE = 22050


def tone(start_hz, end_hz, seconds, volume=0.35):
    count = int(RATE * seconds)
    phase = 0.0
    samples = []
    for i in range(count):
        frequency = start_hz + (end_hz - start_hz) * i / count
        phase += 2 * math.pi * frequency / RATE
        envelope = min(1.0, i / (0.01 * RATE), (count - i) / (0.03 * RATE))
        samples.append(volume * envelope * math.sin(phase))
    return samples


def write(path, samples):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


data = Path(__file__).resolve().parent.parent / "data"
write(data / "nice.wav", tone(880, 880, 0.09) + tone(1320, 1320, 0.14))
write(data / "oof.wav", tone(330, 150, 0.3))
