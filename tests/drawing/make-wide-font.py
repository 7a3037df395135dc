#!/usr/bin/python3
"""Makes a damaged copy of a TrueType face whose glyph advances are 65535.

Usage: make-wide-font.py IN.ttf OUT.ttf [CHARACTER_CODE...]
(Debian's fontTools, /usr/bin/python3)

Without codes every horizontal metric becomes (65535, lsb) and hhea's
advanceWidthMax 65535: no font atlas can hold such a face. With codes (hex,
as 2588) only the glyphs of those characters get the advance. The committed
fixture data/BoxFontWide.ttf is made from the box test face:

    make-wide-font.py data/BoxFont.ttf data/BoxFontWide.ttf
"""

import sys

from fontTools.ttLib import TTFont


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    font = TTFont(argv[1], recalcTimestamp=False)
    metrics = font["hmtx"].metrics
    if len(argv) > 3:
        cmap = font.getBestCmap()
        names = [cmap[int(code, 16)] for code in argv[3:]]
    else:
        names = list(metrics)
    for name in names:
        metrics[name] = (65535, metrics[name][1])
    font["hhea"].advanceWidthMax = 65535
    font.save(argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
