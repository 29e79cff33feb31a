#!/usr/bin/env python3
"""Writes the notification sound and the tray flash icon into assets/.

Both are our own: a short two-note chime (16-bit mono WAV, which QSoundEffect
plays) and a small round red marker. Run again only to change them.
"""
import math
import os
import struct
import wave
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def write_chime(path):
    rate = 22050
    notes = [(880.0, 0.0, 0.16), (1318.5, 0.11, 0.30)]  # A5 then E6, overlapping
    length = int(rate * 0.42)
    samples = [0.0] * length
    for freq, start, dur in notes:
        first = int(start * rate)
        count = int(dur * rate)
        for i in range(count):
            t = i / rate
            attack = min(1.0, i / (0.004 * rate))
            decay = math.exp(-t * 9.0)
            tone = math.sin(2 * math.pi * freq * t) + 0.25 * math.sin(4 * math.pi * freq * t)
            if first + i < length:
                samples[first + i] += 0.32 * attack * decay * tone
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_marker(path, size=64):
    rows = []
    centre = (size - 1) / 2.0
    outer = size * 0.42
    inner = size * 0.16
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            d = math.hypot(x - centre, y - centre)
            alpha = max(0.0, min(1.0, outer - d + 0.5))
            if d <= inner:
                r, g, b = 255, 255, 255
            else:
                r, g, b = 0xFF, 0x47, 0x57
            row += bytes([r, g, b, int(alpha * 255)])
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", raw) + png_chunk(b"IEND", b""))


if __name__ == "__main__":
    write_chime(os.path.join(ROOT, "assets", "sounds", "notification.wav"))
    write_marker(os.path.join(ROOT, "assets", "images", "flash_icon.png"))
