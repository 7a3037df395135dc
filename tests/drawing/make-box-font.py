#!/usr/bin/python3
"""Makes BoxFont.ttf, a tiny test face whose glyphs are plain boxes.

Usage: make-box-font.py OUT.ttf   (Debian's fontTools, /usr/bin/python3)

1000 units per em. Every printable ASCII character, U+00C2 and U+00A3 is a
box 400 wide and 700 high standing on the baseline (advance 500); the blank
is empty with advance 500. U+2588 is a box 400 wide and 1400 high, taller
than every other glyph. The output is committed beside this script.
"""

import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def box(width, height):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, height))
    pen.lineTo((50 + width, height))
    pen.lineTo((50 + width, 0))
    pen.closePath()
    return pen.glyph()


def main(argv):
    codes = list(range(0x21, 0x7F)) + [0xC2, 0xA3]
    order = [".notdef", "space"] + ["c%04X" % c for c in codes] + ["tall"]
    glyphs = {".notdef": box(400, 700), "space": TTGlyphPen(None).glyph(), "tall": box(400, 1400)}
    for c in codes:
        glyphs["c%04X" % c] = box(400, 700)
    cmap = {0x20: "space", 0x2588: "tall"}
    cmap.update({c: "c%04X" % c for c in codes})
    metrics = {name: (500, 0 if name == "space" else 50) for name in order}

    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=1500, descent=-200)
    fb.setupNameTable({"familyName": "Vq Box", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=1500, sTypoDescender=-200, usWinAscent=1500, usWinDescent=200)
    fb.setupPost()
    fb.setupHead(unitsPerEm=1000, created=0, modified=0)
    fb.save(argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
