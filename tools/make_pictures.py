#!/usr/bin/env python3
"""Draws the README's pictures of Gobbla from the game's own screens.

Runs gobbla-headless on a key script, takes one frame of its record stream
and draws it as SVG in the 16 console colours: docs/pictures/title.svg (the
title screen) and docs/pictures/level.svg (level 1 in play). Run it again
whenever a screen changes:

    tools/make_pictures.py [--runner build/programs/gobbla-headless] [--out docs/pictures]
"""

import argparse
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

# One cell of the console, in pixels: about the shape of a console font's.
CELL_W = 12
CELL_H = 22
FONT_SIZE = 18

# The console's 16 colours by attribute digit (bit 0 blue, bit 1 green,
# bit 2 red, bit 3 bright), as a Windows console shows them by default: the
# one table of them, web/palette.txt, that the web page's palette is made of.
PALETTE_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "web", "palette.txt")


def read_palette(path):
    """The table's 16 colours ("N #rrggbb" a line, # a comment), in order."""
    palette = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            number, colour = line.split()
            if int(number) != len(palette):
                raise ValueError("{}: colour {} where {} was due".format(path, number, len(palette)))
            palette.append(colour)
    if len(palette) != 16:
        raise ValueError("{}: {} colours, not 16".format(path, len(palette)))
    return palette


PALETTE = read_palette(PALETTE_TABLE)

# The pictures: a name, what it shows, the key script, the runner's options,
# and which frame of the run to draw.
PICTURES = [
    {
        "name": "title",
        "caption": "Gobbla: the title screen",
        # No key: the run ends waiting on the title screen.
        "keys": "",
        "args": ["--frames", "all"],
        "frame": "first",
    },
    {
        "name": "level",
        "caption": "Gobbla: level 1 in play",
        # Leave the title, then steer through the first corridors; the
        # picture is the screen at the last tick before 9 s.
        "keys": "0 enter\n5500 up\n6400 right\n7300 up\n",
        "args": ["--frames", "all", "--max-ms", "9000"],
        "frame": "last",
    },
]


class Frame:
    def __init__(self, width, height, rows, attrs):
        self.width = width
        self.height = height
        self.rows = rows    # lists of one character per cell
        self.attrs = attrs  # lists of (background, text) digits per cell


def parse_frames(stream):
    """The frames of a record stream, in order."""
    lines = stream.split("\n")
    frames = []
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if not line.startswith("frame "):
            continue
        fields = dict(f.split("=", 1) for f in line.split()[1:])
        width, height = (int(n) for n in fields["size"].split("x"))
        text = lines[i:i + height]
        hexes = lines[i + height:i + 2 * height]
        i += 2 * height
        if len(text) != height or len(hexes) != height:
            raise ValueError("frame cut short: " + line)
        rows, attrs = [], []
        for t, h in zip(text, hexes):
            if len(t) != width or len(h) != 2 * width:
                raise ValueError("row of the wrong width in: " + line)
            rows.append(list(t))
            attrs.append([(int(h[2 * x], 16), int(h[2 * x + 1], 16)) for x in range(width)])
        frames.append(Frame(width, height, rows, attrs))
    return frames


def smiley(x, y, colour, back, filled):
    """Code page 437's 0x01 (hollow) and 0x02 (filled) smileys, drawn, so
    that they look the same whatever fonts the viewer has."""
    cx, cy = x + CELL_W / 2, y + CELL_H / 2
    r = CELL_W * 0.42
    eye_dx, eye_dy, eye_r = r * 0.38, r * 0.3, r * 0.14
    mouth = "M {:.2f} {:.2f} Q {:.2f} {:.2f} {:.2f} {:.2f}".format(
        cx - r * 0.5, cy + r * 0.25, cx, cy + r * 0.85, cx + r * 0.5, cy + r * 0.25)
    if filled:
        face, features = 'fill="{}"'.format(colour), back
    else:
        face, features = 'fill="none" stroke="{}" stroke-width="1.2"'.format(colour), colour
    return (
        '<g><circle cx="{cx:.2f}" cy="{cy:.2f}" r="{r:.2f}" {face}/>'
        '<circle cx="{lx:.2f}" cy="{ey:.2f}" r="{er:.2f}" fill="{f}"/>'
        '<circle cx="{rx:.2f}" cy="{ey:.2f}" r="{er:.2f}" fill="{f}"/>'
        '<path d="{m}" fill="none" stroke="{f}" stroke-width="1.2"/></g>'
    ).format(cx=cx, cy=cy, r=r, face=face, lx=cx - eye_dx, rx=cx + eye_dx, ey=cy - eye_dy,
             er=eye_r, f=features, m=mouth)


# Block elements as the parts of the cell they fill (x, y, w, h in cells).
BLOCKS = {
    "\u2588": (0, 0, 1, 1),      # full block
    "\u2580": (0, 0, 1, 0.5),    # upper half
    "\u2584": (0, 0.5, 1, 0.5),  # lower half
    "\u258c": (0, 0, 0.5, 1),    # left half
    "\u2590": (0.5, 0, 0.5, 1),  # right half
}
SHADES = {"\u2591": 0.25, "\u2592": 0.5, "\u2593": 0.75}


def draw(frame, caption):
    width, height = frame.width * CELL_W, frame.height * CELL_H
    out = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
        'viewBox="0 0 {w} {h}">'.format(w=width, h=height),
        "<title>{}</title>".format(escape(caption)),
        '<rect width="{}" height="{}" fill="{}"/>'.format(width, height, PALETTE[0]),
        '<g font-family="DejaVu Sans Mono, Consolas, Menlo, monospace" font-size="{}" '
        'text-anchor="middle">'.format(FONT_SIZE),
    ]
    for row in range(frame.height):
        y = row * CELL_H
        for col in range(frame.width):
            x = col * CELL_W
            ch = frame.rows[row][col]
            back, fore = frame.attrs[row][col]
            if back != 0:
                out.append('<rect x="{}" y="{}" width="{}" height="{}" fill="{}"/>'.format(
                    x, y, CELL_W, CELL_H, PALETTE[back]))
            if ch == " " or ch == "\u00a0":
                continue
            colour = PALETTE[fore]
            if ch in BLOCKS:
                bx, by, bw, bh = BLOCKS[ch]
                out.append('<rect x="{:g}" y="{:g}" width="{:g}" height="{:g}" fill="{}"/>'.format(
                    x + bx * CELL_W, y + by * CELL_H, bw * CELL_W, bh * CELL_H, colour))
            elif ch in SHADES:
                out.append('<rect x="{}" y="{}" width="{}" height="{}" fill="{}" '
                           'fill-opacity="{}"/>'.format(x, y, CELL_W, CELL_H, colour, SHADES[ch]))
            elif ch in ("\u263a", "\u263b"):
                out.append(smiley(x, y, colour, PALETTE[back], ch == "\u263b"))
            else:
                out.append('<text x="{:g}" y="{:g}" fill="{}">{}</text>'.format(
                    x + CELL_W / 2, y + CELL_H * 0.75, colour, escape(ch)))
    out.append("</g>")
    out.append("</svg>")
    return "\n".join(out) + "\n"


def run(runner, picture):
    with tempfile.NamedTemporaryFile("w", suffix=".keys", delete=False) as keys:
        keys.write(picture["keys"])
    try:
        result = subprocess.run([runner, "--keys", keys.name] + picture["args"],
                                capture_output=True, check=False)
    finally:
        os.unlink(keys.name)
    if result.returncode != 0:
        raise RuntimeError("{} failed ({}): {}".format(
            runner, result.returncode, result.stderr.decode("utf-8", "replace")))
    frames = parse_frames(result.stdout.decode("utf-8"))
    if not frames:
        raise RuntimeError("no frame for " + picture["name"])
    return frames[0] if picture["frame"] == "first" else frames[-1]


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runner", default=os.path.join(root, "build", "programs", "gobbla-headless"),
                        help="the gobbla-headless to run")
    parser.add_argument("--out", default=os.path.join(root, "docs", "pictures"),
                        help="the folder for the SVG files")
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    for picture in PICTURES:
        svg = draw(run(args.runner, picture), picture["caption"])
        path = os.path.join(args.out, picture["name"] + ".svg")
        with open(path, "w", encoding="utf-8") as f:
            f.write(svg)
        print(path)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (RuntimeError, ValueError, OSError) as e:
        print("make_pictures.py: {}".format(e), file=sys.stderr)
        sys.exit(1)
