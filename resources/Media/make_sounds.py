#!/usr/bin/env python3
"""Makes the program's default wave sounds by additive synthesis (no samples of anyone else's).

Run from this folder: python3 make_sounds.py. Writes Correct.wav, Wrong.wav, TapClap.wav,
TapPiano.wav and intro.wav as 22,050 Hz mono 16-bit files. The output is the same on every run.
"""
import math
import random
import struct
import wave

RATE = 22050


def tone(freq, length, partials=((1, 1.0),), decay=6.0, attack=0.005, start=0.0):
    """A decaying tone made of harmonic partials (multiple, amplitude)."""
    n = int(length * RATE)
    out = [0.0] * n
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack) * math.exp(-decay * t) if attack > 0 else math.exp(-decay * t)
        s = 0.0
        for mult, amp in partials:
            # Higher partials die away faster, as on struck strings.
            s += amp * math.exp(-decay * 0.5 * (mult - 1) * t) * math.sin(2 * math.pi * freq * mult * t + start)
        out[i] = env * s
    return out


def mix(into, sound, at):
    offset = int(at * RATE)
    need = offset + len(sound)
    if len(into) < need:
        into.extend([0.0] * (need - len(into)))
    for i, v in enumerate(sound):
        into[offset + i] += v
    return into


def fade_out(samples, length=0.02):
    n = min(len(samples), int(length * RATE))
    for i in range(n):
        samples[len(samples) - n + i] *= (n - i) / n
    return samples


def write(name, samples, peak=0.7):
    top = max(abs(v) for v in samples) or 1.0
    frames = b"".join(struct.pack("<h", int(round(v / top * peak * 32767))) for v in fade_out(samples))
    with wave.open(name, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def midi_freq(note):
    return 440.0 * 2 ** ((note - 69) / 12)


BELL = ((1, 1.0), (2, 0.35), (3, 0.15), (4.2, 0.08))
PIANO = ((1, 1.0), (2, 0.5), (3, 0.25), (4, 0.12), (5, 0.06))


def correct():
    # A bright rising fourth: E6 then A6.
    s = mix([], tone(midi_freq(88), 0.25, BELL, decay=12), 0.0)
    return mix(s, tone(midi_freq(93), 0.35, BELL, decay=9), 0.09)


def wrong():
    # A low, dull falling second with a buzzy timbre.
    buzz = ((1, 1.0), (2, 0.6), (3, 0.5), (4, 0.35), (5, 0.3), (6, 0.2))
    s = mix([], tone(midi_freq(50), 0.22, buzz, decay=5), 0.0)
    return mix(s, tone(midi_freq(48), 0.3, buzz, decay=7), 0.16)


def tap_clap():
    # A short burst of coloured noise with three quick reflections, like hands clapping.
    rnd = random.Random(5)
    n = int(0.12 * RATE)
    out = [0.0] * n
    low = 0.0
    for i in range(n):
        t = i / RATE
        env = sum(math.exp(-(t - d) * 90) for d in (0.0, 0.008, 0.017) if t >= d)
        x = rnd.uniform(-1, 1)
        low += 0.35 * (x - low)  # keep the body of the noise, lose some hiss
        out[i] = env * (x - low * 0.6)
    return out


def tap_piano():
    return tone(midi_freq(72), 0.3, PIANO, decay=9, attack=0.002)


def intro():
    s = []
    for k, note in enumerate((60, 64, 67, 72)):
        mix(s, tone(midi_freq(note), 1.0, PIANO, decay=3.5, attack=0.003), 0.16 * k)
    for note in (60, 64, 67, 72, 76):
        mix(s, tone(midi_freq(note), 0.9, PIANO, decay=3, attack=0.003), 0.7)
    return s


if __name__ == "__main__":
    write("Correct.wav", correct())
    write("Wrong.wav", wrong())
    write("TapClap.wav", tap_clap(), peak=0.8)
    write("TapPiano.wav", tap_piano())
    write("intro.wav", intro())
