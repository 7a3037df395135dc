#!/usr/bin/python3
"""Makes the oblique League Gothic face from the regular one.

Usage: make-italic-font.py REGULAR.ttf ITALIC.ttf

Every glyph is decomposed and slanted by 12 degrees; its bounds and left side
bearing are recomputed, the hinting programs are dropped (they would hint the
upright outlines) and the style is marked italic. The output is the same byte
for byte on every run for the same input. Run it with Debian's fontTools
(/usr/bin/python3, package python3-fonttools).
"""

import math
import sys

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

ANGLE = 12.0


def slant(source, target):
    font = TTFont(source, recalcTimestamp=False)
    glyph_set = font.getGlyphSet()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    skew = math.tan(math.radians(ANGLE))

    slanted = {}
    for name in font.getGlyphOrder():
        recording = DecomposingRecordingPen(glyph_set)
        glyph_set[name].draw(recording)
        pen = TTGlyphPen(None)
        recording.replay(TransformPen(pen, (1, 0, skew, 1, 0, 0)))
        slanted[name] = pen.glyph()
    for name, glyph in slanted.items():
        glyph.recalcBounds(glyf)
        glyf[name] = glyph
        advance, _ = hmtx[name]
        hmtx[name] = (advance, glyph.xMin if glyph.numberOfContours != 0 else 0)

    for table in ("fpgm", "prep", "cvt "):
        if table in font:
            del font[table]
    if "maxp" in font and hasattr(font["maxp"], "maxSizeOfInstructions"):
        font["maxp"].maxSizeOfInstructions = 0

    font["post"].italicAngle = -ANGLE
    font["head"].macStyle |= 0x02
    os2 = font["OS/2"]
    os2.fsSelection = (os2.fsSelection & ~0x40) | 0x01
    hhea = font["hhea"]
    hhea.caretSlopeRise = 1000
    hhea.caretSlopeRun = round(1000 * skew)

    names = font["name"]
    family = names.getDebugName(1) or "League Gothic"
    postscript = (names.getDebugName(6) or "LeagueGothic-Regular").split("-")[0]
    version = names.getDebugName(5) or ""
    for record in list(names.names):
        if record.nameID == 2:
            names.setName("Italic", 2, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 3:
            names.setName(version.replace("Version ", "") + ";" + postscript + "-Italic",
                          3, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 4:
            names.setName(family + " Italic", 4, record.platformID, record.platEncID,
                          record.langID)
        elif record.nameID == 6:
            names.setName(postscript + "-Italic", 6, record.platformID, record.platEncID,
                          record.langID)

    font.save(target)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: make-italic-font.py REGULAR.ttf ITALIC.ttf\n")
        return 2
    slant(argv[1], argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
