#!/usr/bin/env python3
"""Writes the six feedback sounds (resources/sounds/<Name>.wav).

Synthesised from sine partials with exponential decays, so the files are our
own and come out byte-identical on every run. 44.1 kHz, 16-bit, mono.
"""
import math
import os
import struct
import sys
import wave

RATE = 44100


def tone(seconds, partials, decay, attack=0.004, glide=None, volume=0.5):
    """partials: (frequency, amplitude); glide: (end factor) for a falling pitch."""
    n = int(seconds * RATE)
    out = []
    phases = [0.0] * len(partials)
    for i in range(n):
        t = i / RATE
        factor = 1.0 if glide is None else 1.0 + (glide - 1.0) * (t / seconds)
        env = min(1.0, t / attack) * math.exp(-t / decay)
        # A short fade at the end so no file stops with a click.
        env *= min(1.0, (n - i) / (0.005 * RATE))
        s = 0.0
        for k, (f, a) in enumerate(partials):
            phases[k] += 2 * math.pi * f * factor / RATE
            s += a * math.sin(phases[k])
        out.append(s * env * volume)
    return out


def concat(*parts):
    return [x for p in parts for x in p]


SOUNDS = {
    # recording stops: a small bright tick
    "Tink": tone(0.12, [(2093, 1.0), (4186, 0.25)], decay=0.03),
    # cancel: a hollow falling note
    "Bottle": tone(0.28, [(520, 1.0), (1040, 0.3)], decay=0.09, glide=0.8),
    # error: a low, rough double buzz
    "Basso": concat(tone(0.16, [(147, 1.0), (294, 0.6), (441, 0.4)], decay=0.12),
                    tone(0.22, [(131, 1.0), (262, 0.6), (393, 0.4)], decay=0.12)),
    # first microphone frame: a short soft blip
    "Pop": tone(0.07, [(880, 1.0)], decay=0.025, glide=1.3, volume=0.45),
    # silence warning: two low notes, falling
    "Funk": concat(tone(0.14, [(392, 1.0), (784, 0.3)], decay=0.08), tone(0.2, [(294, 1.0), (588, 0.3)], decay=0.1)),
    # delivery: a glassy bell
    "Glass": tone(0.7, [(1319, 1.0), (2637, 0.45), (3956, 0.2), (5274, 0.1)], decay=0.22),
}


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "sounds")
    os.makedirs(out, exist_ok=True)
    for name, samples in SOUNDS.items():
        write(os.path.join(out, name + ".wav"), samples)


if __name__ == "__main__":
    main()
