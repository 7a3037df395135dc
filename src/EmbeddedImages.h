#pragma once
// The game's images, compiled into the program from assets/art/ (drawn by
// tools/make-art.py): PNG bytes, 8-bit RGBA with straight alpha; the image
// decoder premultiplies at load time. Each array holds <name>Size bytes.

// 1024 x 256: the match's atlas (power bars, flames, player parts, goal and
// arena corners, ball, sparks, announcement bars).
extern const unsigned char vqMainAtlasPng[];
extern const int vqMainAtlasPngSize;

// 1024 x 512: the two title words.
extern const unsigned char vqTitleAtlasPng[];
extern const int vqTitleAtlasPngSize;

// 64 x 8: cross-section of a player's trail strip.
extern const unsigned char vqPlayerTrailPng[];
extern const int vqPlayerTrailPngSize;

// 4 x 16: one dash of the arena's dotted lines, tiled vertically.
extern const unsigned char vqVertLinePng[];
extern const int vqVertLinePngSize;
