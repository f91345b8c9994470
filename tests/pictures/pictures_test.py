"""tools/make_pictures.py: it reads the record stream as the runner's
contract states it and draws well-formed SVG of the frame's size.

Usage: pictures_test.py MAKE_PICTURES_PY GOBBLA_HEADLESS
"""

import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def load(path):
    spec = importlib.util.spec_from_file_location("make_pictures", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class RecordStream(unittest.TestCase):
    def test_attribute_digits_are_background_then_text(self):
        frames = mp.parse_frames(
            "title T\nframe t=0 at=end size=2x1 cursor=0,0\nA\u263a\n1e4f\nend t=0 reason=exit code=0\n")
        self.assertEqual(len(frames), 1)
        f = frames[0]
        self.assertEqual((f.width, f.height), (2, 1))
        self.assertEqual(f.rows, [["A", "\u263a"]])
        self.assertEqual(f.attrs, [[(1, 14), (4, 15)]])

    def test_every_frame_in_order(self):
        stream = ("frame t=0 at=getch size=1x2 cursor=0,0\nA\nB\n07\n07\n"
                  "beep t=0 f=523 d=125\n"
                  "frame t=125 at=end size=1x1 cursor=0,0\nC\n70\n")
        frames = mp.parse_frames(stream)
        self.assertEqual([f.rows for f in frames], [[["A"], ["B"]], [["C"]]])
        self.assertEqual(frames[1].attrs, [[(7, 0)]])

    def test_a_frame_cut_short_is_an_error(self):
        for stream in ("frame t=0 at=end size=2x2 cursor=0,0\nAB\nCD\n0707\n",
                       "frame t=0 at=end size=2x1 cursor=0,0\nABC\n070707\n"):
            with self.assertRaises(ValueError):
                mp.parse_frames(stream)

    def test_the_palette_table_is_sixteen_colours_in_order(self):
        with tempfile.TemporaryDirectory() as d:
            def table(lines):
                path = os.path.join(d, "palette.txt")
                with open(path, "w", encoding="utf-8") as f:
                    f.write("# a comment\n\n" + "".join(l + "\n" for l in lines))
                return path
            whole = ["{} #{:06x}".format(i, i) for i in range(16)]
            self.assertEqual(mp.read_palette(table(whole)), ["#{:06x}".format(i) for i in range(16)])
            for bad in (whole[:15], whole[1:] + whole[:1], whole + ["16 #ffffff"]):
                with self.assertRaises(ValueError):
                    mp.read_palette(table(bad))

    def test_console_colours_bit_0_is_blue_bit_2_red_bit_3_bright(self):
        def rgb(digit):
            c = mp.PALETTE[digit]
            return tuple(int(c[i:i + 2], 16) for i in (1, 3, 5))
        self.assertEqual(len(mp.PALETTE), 16)
        blue, green, red = rgb(1), rgb(2), rgb(4)
        self.assertTrue(blue[2] > 0 and blue[0] == blue[1] == 0)
        self.assertTrue(green[1] > 0 and green[0] == green[2] == 0)
        self.assertTrue(red[0] > 0 and red[1] == red[2] == 0)
        for digit in range(8):
            self.assertGreater(sum(rgb(digit + 8)), sum(rgb(digit)))


class Drawing(unittest.TestCase):
    def test_each_cell_in_its_own_colours(self):
        f = mp.parse_frames("frame t=0 at=end size=3x1 cursor=0,0\nA\u2588\u263b\n1e4c20\n")[0]
        root = ET.fromstring(mp.draw(f, "three cells"))
        self.assertEqual(root.tag, SVG + "svg")
        self.assertEqual(root.get("width"), str(3 * mp.CELL_W))
        self.assertEqual(root.get("height"), str(mp.CELL_H))
        rects = [(r.get("x"), r.get("fill")) for r in root.iter(SVG + "rect")]
        # The cell's background, and the full block in its text colour.
        self.assertIn(("0", mp.PALETTE[1]), rects)
        self.assertIn((str(mp.CELL_W), mp.PALETTE[12]), rects)
        self.assertIn((str(2 * mp.CELL_W), mp.PALETTE[2]), rects)
        texts = [(t.text, t.get("fill")) for t in root.iter(SVG + "text")]
        self.assertEqual(texts, [("A", mp.PALETTE[14])])
        # The filled smiley: a face in the text colour (black, 0).
        faces = [c.get("fill") for c in root.iter(SVG + "circle")]
        self.assertIn(mp.PALETTE[0], faces)

    def test_markup_in_the_screen_is_escaped(self):
        f = mp.parse_frames("frame t=0 at=end size=3x1 cursor=0,0\n<&>\n070707\n")[0]
        root = ET.fromstring(mp.draw(f, "a < b & c"))
        self.assertEqual([t.text for t in root.iter(SVG + "text")], ["<", "&", ">"])


class TheScript(unittest.TestCase):
    def test_it_draws_the_title_and_a_level_from_the_runner(self):
        with tempfile.TemporaryDirectory() as out:
            result = subprocess.run([sys.executable, script, "--runner", runner, "--out", out],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            # The title's window is 50 by 25 cells, a level's 30 by 31.
            for name, cols, rows in (("title", 50, 25), ("level", 30, 31)):
                root = ET.parse(os.path.join(out, name + ".svg")).getroot()
                self.assertEqual(root.tag, SVG + "svg")
                self.assertEqual(root.get("width"), str(cols * mp.CELL_W), name)
                self.assertEqual(root.get("height"), str(rows * mp.CELL_H), name)
                text = "".join(t.text for t in root.iter(SVG + "text"))
                self.assertIn("PressEntertostart" if name == "title" else "Score:", text)

    def test_a_runner_that_fails_is_reported(self):
        result = subprocess.run([sys.executable, script, "--runner", "/bin/false", "--out",
                                 tempfile.gettempdir()], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("make_pictures.py:", result.stderr)


if __name__ == "__main__":
    script, runner = sys.argv[1], sys.argv[2]
    mp = load(script)
    unittest.main(argv=sys.argv[:1])
