#!/bin/sh
# Fetches League Gothic Regular (SIL Open Font License) from the npm registry
# into assets/fonts/downloaded/ and makes the italic face from it. Nothing it
# writes is committed. Without the registry the game still builds and runs,
# only without text. Exit status 0 when both faces and the licence are there.
cd "$(dirname "$0")/.." || exit 1
DEST=assets/fonts/downloaded
PACKAGE=@expo-google-fonts/league-gothic@0.4.2
REGULAR=$DEST/LeagueGothic-Regular.ttf
ITALIC=$DEST/LeagueGothic-Italic.ttf
LICENCE=$DEST/OFL.txt

say() { echo "fetch-fonts: $*" >&2; }

mkdir -p "$DEST"
if [ ! -s "$REGULAR" ] || [ ! -s "$LICENCE" ]; then
    if ! command -v npm >/dev/null 2>&1; then
        say "npm is not installed; cannot fetch $PACKAGE. The game will run without text."
        exit 1
    fi
    work=$(mktemp -d) || exit 1
    trap 'rm -rf "$work"' EXIT
    say "fetching $PACKAGE from the npm registry"
    # npm's cache (and its logs) stay in the temporary folder, not in ~/.npm.
    if ! (cd "$work" && timeout 120 npm pack --cache "$work/npm-cache" "$PACKAGE" >npm.log 2>&1); then
        say "could not fetch $PACKAGE from the npm registry (no network access?):"
        tail -n 5 "$work/npm.log" >&2
        say "the build goes on without fonts; the game will run without text."
        exit 1
    fi
    if ! tar -xzf "$work"/*.tgz -C "$work" package/400Regular/LeagueGothic_400Regular.ttf \
            package/LICENSE_FONT; then
        say "the package $PACKAGE does not hold the expected font files."
        exit 1
    fi
    cp "$work/package/400Regular/LeagueGothic_400Regular.ttf" "$REGULAR.part" &&
        mv "$REGULAR.part" "$REGULAR" &&
        cp "$work/package/LICENSE_FONT" "$LICENCE" || exit 1
    rm -f "$ITALIC"
fi

if [ ! -s "$ITALIC" ] || [ "$ITALIC" -ot "$REGULAR" ] || [ "$ITALIC" -ot tools/make-italic-font.py ]; then
    if ! /usr/bin/python3 -c "import fontTools" 2>/dev/null; then
        say "Debian's fontTools is missing (python3-fonttools); no italic face, so the"
        say "announcements will have no text."
        exit 1
    fi
    if ! /usr/bin/python3 tools/make-italic-font.py "$REGULAR" "$ITALIC.part"; then
        rm -f "$ITALIC.part"
        say "could not make the italic face."
        exit 1
    fi
    mv "$ITALIC.part" "$ITALIC"
    say "made $ITALIC"
fi
say "fonts ready in $DEST"
