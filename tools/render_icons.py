#!/usr/bin/env python3
# Writes the brand glyph as SVG and as PNG files of the given sizes (the pen of the
# page icon, in the brand blue on a transparent background), and the 512 px brand
# icon of the tray and the settings window (the page icon itself: the white pen on a
# rounded blue tile). Run from the repository root; the files land in resources/icons/.
import struct
import sys
import zlib
from pathlib import Path

BLUE = (0x3B, 0x64, 0xFC)
# The pen of ui/public/icon.svg (its shaft and its lighter nib), centred and enlarged to
# fill the 1024 box.
SOURCE_BODY = [(364, 532), (684, 212), (812, 340), (492, 660)]
SOURCE_NIB = [(300, 724), (364, 532), (492, 660)]
NIB_ALPHA = 0.55


def place(points):
    cx, cy, scale = 556, 468, 1.6
    return [(512 + (x - cx) * scale, 512 + (y - cy) * scale) for x, y in points]


BODY = place(SOURCE_BODY)
NIB = place(SOURCE_NIB)


def inside(polygon, x, y):
    hit = False
    n = len(polygon)
    for i in range(n):
        x1, y1 = polygon[i]
        x2, y2 = polygon[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def raster(size, samples=8):
    rows = []
    step = 1024 / size
    for py in range(size):
        row = bytearray()
        for px in range(size):
            body = nib = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * step
                    y = (py + (sy + 0.5) / samples) * step
                    if inside(NIB, x, y):
                        nib += 1
                    elif inside(BODY, x, y):
                        body += 1
            alpha = (body + nib * NIB_ALPHA) / (samples * samples)
            row += bytes(BLUE) + bytes([round(alpha * 255)])
        rows.append(bytes(row))
    return rows


TILE_RADIUS = 224
TILE_NIB = (0xC9, 0xD6, 0xFF)


def in_tile(x, y):
    r = TILE_RADIUS
    cx = min(max(x, r), 1024 - r)
    cy = min(max(y, r), 1024 - r)
    return 0 <= x <= 1024 and 0 <= y <= 1024 and (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def raster_tile(size, samples=4):
    rows = []
    step = 1024 / size
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * step
                    y = (py + (sy + 0.5) / samples) * step
                    if not in_tile(x, y):
                        continue
                    if inside(SOURCE_NIB, x, y):
                        colour = TILE_NIB
                    elif inside(SOURCE_BODY, x, y):
                        colour = (255, 255, 255)
                    else:
                        colour = BLUE
                    for i in range(3):
                        acc[i] += colour[i]
                    acc[3] += 1
            n = samples * samples
            if acc[3] == 0:
                row += bytes(4)
            else:
                # Straight (not premultiplied) alpha: average the colour over covered samples.
                row += bytes(round(acc[i] / acc[3]) for i in range(3)) + bytes([round(acc[3] / n * 255)])
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def svg():
    def path(points):
        return "M" + " ".join(f"{x:.0f} {y:.0f}" for x, y in points) + "z"

    blue = "#%02x%02x%02x" % BLUE
    return (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1024 1024">'
            f'<path d="{path(BODY)}" fill="{blue}"/>'
            f'<path d="{path(NIB)}" fill="{blue}" fill-opacity="{NIB_ALPHA}"/></svg>\n')


def main():
    out = Path("resources/icons")
    out.mkdir(parents=True, exist_ok=True)
    (out / "quillora-glyph.svg").write_text(svg())
    for size in [int(s) for s in sys.argv[1:]] or [32, 128, 256]:
        (out / f"quillora-glyph-{size}.png").write_bytes(png(raster(size), size))
    if not sys.argv[1:]:
        (out / "quillora.png").write_bytes(png(raster_tile(512), 512))


if __name__ == "__main__":
    main()
