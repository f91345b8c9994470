"""gobbla-headless --cast, read by an independent terminal emulator (pyte):
the cast is asciicast v2 (a JSON header with version, width and height, then
[seconds, "o", text] events in time order), and played through the emulator
it leaves on the screen the runner's last frame, every cell: its character,
its text colour and its background, the window centred among black; and
the cursor shown again, at the start of the last row.

Usage: cast_pyte_test.py PATH-TO-GOBBLA-HEADLESS
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

import pyte

HEADLESS = sys.argv[1] if len(sys.argv) > 1 else "gobbla-headless"

# The ANSI colour names pyte uses, by ANSI number; the console numbers its
# colours with bit 0 blue and bit 2 red, ANSI the other way round.
ANSI_NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]


def ansi_name(console_colour):
    a = (console_colour & 0b1010) | ((console_colour & 1) << 2) | ((console_colour >> 2) & 1)
    return ("bright" if a & 8 else "") + ANSI_NAMES[a & 7]


class BrightScreen(pyte.Screen):
    """pyte names the bright colours (90-97, 100-107) as the dark ones:
    keep them apart, so that a bright cell cannot pass for a dark one."""

    def select_graphic_rendition(self, *attrs, **kwargs):
        for a in attrs or (0,):
            if 90 <= a <= 97 or 100 <= a <= 107:
                super().select_graphic_rendition(a - 60, **kwargs)
                name = "bright" + ANSI_NAMES[a % 10]
                field = "fg" if a < 100 else "bg"
                self.cursor.attrs = self.cursor.attrs._replace(**{field: name})
            else:
                super().select_graphic_rendition(a, **kwargs)


def last_frame(records):
    lines = records.split("\n")
    frame = None
    i = 0
    while i < len(lines):
        if lines[i].startswith("frame "):
            fields = dict(f.split("=", 1) for f in lines[i].split()[1:])
            w, h = map(int, fields["size"].split("x"))
            text = lines[i + 1:i + 1 + h]
            attrs = lines[i + 1 + h:i + 1 + 2 * h]
            frame = (w, h, text, attrs)
            i += 1 + 2 * h
        else:
            i += 1
    return frame


def run(script, args):
    with tempfile.TemporaryDirectory() as d:
        cast_path = os.path.join(d, "run.cast")
        out = subprocess.run([HEADLESS, "--frames", "end", "--cast", cast_path] + args,
                             input=script.encode(), capture_output=True, check=True)
        with open(cast_path, encoding="utf-8") as f:
            cast = f.read()
    return out.stdout.decode("utf-8"), cast


class CastTest(unittest.TestCase):
    # Scripts that end on different screens: the title waiting, play cut
    # by the clock, the maze after steering, the game-over screen waiting.
    CASES = [
        ("title", "", []),
        ("jingle", "0 enter\n", ["--max-ms", "2000"]),
        ("play", "0 enter\n5400 right\n6500 up\n8000 left\n", ["--max-ms", "12000"]),
        ("game_over", "0 enter\n", []),
        ("second_level", "0 enter\n", ["--set", "levelcount=7", "--set", "livescount=9",
                                       "--max-ms", "9000"]),
    ]

    def check(self, script, args):
        records, cast = run(script, args)
        lines = cast.split("\n")
        self.assertEqual(lines[-1], "", "the cast ends with a line end")
        header = json.loads(lines[0])
        self.assertEqual(header["version"], 2)
        self.assertIsInstance(header["width"], int)
        self.assertIsInstance(header["height"], int)
        cols, rows = header["width"], header["height"]

        screen = BrightScreen(cols, rows)
        stream = pyte.Stream(screen)
        previous = 0.0
        events = 0
        for line in lines[1:-1]:
            event = json.loads(line)
            self.assertEqual(len(event), 3, line)
            t, kind, data = event
            self.assertIsInstance(t, (int, float))
            self.assertGreaterEqual(t, previous, "events in time order")
            previous = t
            self.assertEqual(kind, "o")
            self.assertIsInstance(data, str)
            stream.feed(data)
            events += 1
        self.assertGreater(events, 0)
        # The cast ends with the terminal as a viewer had it: the cursor shown
        # again, at the start of the last row, out of the picture's way.
        self.assertFalse(screen.cursor.hidden, "the cursor is shown at the end")
        self.assertEqual((screen.cursor.y, screen.cursor.x), (rows - 1, 0))

        frame = last_frame(records)
        self.assertIsNotNone(frame, records)
        w, h, text, attrs = frame
        self.assertLessEqual(w, cols)
        self.assertLessEqual(h, rows)
        left, top = (cols - w) // 2, (rows - h) // 2
        end_time = float(records.strip().split("\n")[-1].split()[1][2:]) / 1000
        self.assertLessEqual(previous, end_time)
        for y in range(rows):
            for x in range(cols):
                cell = screen.buffer[y][x]
                inside = left <= x < left + w and top <= y < top + h
                if inside:
                    want_ch = text[y - top][x - left]
                    attr = int(attrs[y - top][2 * (x - left):2 * (x - left) + 2], 16)
                    want_fg, want_bg = ansi_name(attr & 15), ansi_name(attr >> 4)
                else:
                    want_ch, want_fg, want_bg = " ", None, "black"
                where = "cell (%d,%d)" % (x, y)
                self.assertEqual(cell.data, want_ch, where)
                if want_fg is not None and want_ch != " ":
                    self.assertEqual(cell.fg, want_fg, where)
                self.assertEqual(cell.bg, want_bg, where)


def make(name, script, args):
    def test(self):
        self.check(script, args)
    test.__name__ = "test_" + name
    return test


for _name, _script, _args in CastTest.CASES:
    setattr(CastTest, "test_" + _name, make(_name, _script, _args))

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
