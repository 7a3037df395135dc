#!/bin/sh
# Fetches League Gothic Regular (SIL Open Font License) from the npm registry
# into assets/fonts/downloaded/ and makes the italic face from it. Nothing it
# writes is committed. The package is fetched with curl, not npm, so a machine
# without Node.js gets it too; the download must match the registry's pinned
# checksum before it is unpacked. Without the registry the game still builds
# and runs, only without text. Exit status 0 when both faces and the licence
# are there.
cd "$(dirname "$0")/.." || exit 1
DEST=assets/fonts/downloaded
PACKAGE=@expo-google-fonts/league-gothic@0.4.2
URL=https://registry.npmjs.org/@expo-google-fonts/league-gothic/-/league-gothic-0.4.2.tgz
# The registry's integrity of that tarball (dist.integrity of the version).
INTEGRITY=sha512-hWdjyHf4yjnk2PSpvYEFvU2aUbZou/ttrYaMKj19WH6SH95BtNtEXBURggLZK+7GItD2l8N/fVzuMcr4YsFijQ==
REGULAR=$DEST/LeagueGothic-Regular.ttf
ITALIC=$DEST/LeagueGothic-Italic.ttf
LICENCE=$DEST/OFL.txt

say() { echo "fetch-fonts: $*" >&2; }

mkdir -p "$DEST"
if [ ! -s "$REGULAR" ] || [ ! -s "$LICENCE" ]; then
    if ! command -v curl >/dev/null 2>&1; then
        say "curl is not installed (tools/install-packages.sh installs it); cannot fetch"
        say "$PACKAGE. The game will run without text."
        exit 1
    fi
    work=$(mktemp -d) || exit 1
    trap 'rm -rf "$work"' EXIT
    say "fetching $PACKAGE from the npm registry"
    if ! timeout 150 curl -fsSL --retry 2 --connect-timeout 20 --max-time 120 \
            -o "$work/package.tgz" "$URL" 2>"$work/curl.log"; then
        say "could not fetch $URL (no network access?):"
        tail -n 5 "$work/curl.log" >&2
        say "the build goes on without fonts; the game will run without text."
        exit 1
    fi
    expected=$(printf '%s' "${INTEGRITY#sha512-}" | base64 -d | od -An -v -tx1 | tr -d ' \n')
    actual=$(sha512sum "$work/package.tgz" | cut -d' ' -f1)
    if [ -z "$expected" ] || [ "$actual" != "$expected" ]; then
        say "the download of $PACKAGE does not match its pinned checksum; nothing unpacked."
        say "  expected sha512 $expected"
        say "  got      sha512 $actual"
        say "the build goes on without fonts; the game will run without text."
        exit 1
    fi
    if ! tar -xzf "$work/package.tgz" -C "$work" package/400Regular/LeagueGothic_400Regular.ttf \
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
