#!/bin/sh
# Fetches League Gothic Regular (SIL Open Font License) as the npm package
# below, by name through npm, into assets/fonts/downloaded/ and makes the
# italic face from it. Nothing it writes is committed. npm's own settings
# (registry mirror, proxy, certificate authority) apply; its cache goes into a
# temporary folder, so nothing is left in the user's home. The tarball npm
# hands over must match the pinned checksum before it is unpacked. Without
# npm or the registry the game still builds and runs, only without text.
# Exit status 0 when both faces and the licence are there.
cd "$(dirname "$0")/.." || exit 1
DEST=assets/fonts/downloaded
PACKAGE=@expo-google-fonts/league-gothic@0.4.2
# The registry's integrity of that version's tarball (dist.integrity).
INTEGRITY=sha512-hWdjyHf4yjnk2PSpvYEFvU2aUbZou/ttrYaMKj19WH6SH95BtNtEXBURggLZK+7GItD2l8N/fVzuMcr4YsFijQ==
REGULAR=$DEST/LeagueGothic-Regular.ttf
ITALIC=$DEST/LeagueGothic-Italic.ttf
LICENCE=$DEST/OFL.txt

say() { echo "fetch-fonts: $*" >&2; }

mkdir -p "$DEST"
if [ ! -s "$REGULAR" ] || [ ! -s "$LICENCE" ]; then
    if ! command -v npm >/dev/null 2>&1; then
        say "npm is not installed, so $PACKAGE cannot be fetched"
        say "(tools/install-packages.sh installs Debian's npm). The game will run without text."
        exit 1
    fi
    work=$(mktemp -d) || exit 1
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/pack" || exit 1
    say "fetching $PACKAGE with npm"
    # npm pack prints the name of the tarball it wrote.
    (cd "$work" && exec timeout 150 npm pack "$PACKAGE" --cache "$work/npm-cache" \
            --pack-destination "$work/pack" --ignore-scripts --loglevel=error \
            --no-update-notifier) >"$work/npm.out" 2>"$work/npm.log"
    status=$?
    name=$(tail -n 1 "$work/npm.out")
    tarball=$work/pack/$name
    if [ $status -ne 0 ] || [ -z "$name" ] || [ "${name#*/}" != "$name" ] || [ ! -f "$tarball" ]; then
        say "npm could not fetch $PACKAGE (exit status $status):"
        # npm's log file goes with the temporary folder.
        grep -v "complete log of this run" "$work/npm.log" | tail -n 5 >&2
        say "without network access or npm's registry the build goes on without fonts;"
        say "the game will run without text."
        exit 1
    fi
    expected=$(printf '%s' "${INTEGRITY#sha512-}" | base64 -d | od -An -v -tx1 | tr -d ' \n')
    actual=$(sha512sum "$tarball" | cut -d' ' -f1)
    if [ -z "$expected" ] || [ "$actual" != "$expected" ]; then
        say "the tarball npm handed over for $PACKAGE does not match its pinned"
        say "checksum; nothing unpacked."
        say "  expected sha512 $expected"
        say "  got      sha512 $actual"
        say "the build goes on without fonts; the game will run without text."
        exit 1
    fi
    if ! tar -xzf "$tarball" -C "$work" package/400Regular/LeagueGothic_400Regular.ttf \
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
