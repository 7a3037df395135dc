#!/bin/sh
# Runs tools/fetch-fonts.sh (a copy of it in a scratch tree, so the build's own
# fonts are never touched) against an npm of this test's own on PATH, without
# the network: a tarball of other bytes, laid out as the real package, is
# refused by its checksum with nothing unpacked; an npm that fails is named
# with its error. Either way the fetch exits non-zero and leaves no font file.
script=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/other/package/400Regular"
echo "not League Gothic" >"$tmp/other/package/400Regular/LeagueGothic_400Regular.ttf"
echo "no licence" >"$tmp/other/package/LICENSE_FONT"
tar -czf "$tmp/other.tgz" -C "$tmp/other" package || exit 1
other_sum=$(sha512sum "$tmp/other.tgz" | cut -d' ' -f1)

# Packs as npm pack does: the tarball into --pack-destination, its name on
# standard output; or fails as npm does without the registry.
cat >"$tmp/bin/npm" <<'NPM'
#!/bin/sh
echo "$*" >>"$FAKE_NPM_CALLS"
dest=.
while [ $# -gt 0 ]; do
  case $1 in
    --pack-destination) dest=$2; shift ;;
    --pack-destination=*) dest=${1#*=} ;;
  esac
  shift
done
if [ "$FAKE_NPM_FAILS" = 1 ]; then
  echo "npm error code EAI_AGAIN (this test's npm)" >&2
  exit 1
fi
cp "$FAKE_NPM_TARBALL" "$dest/expo-google-fonts-league-gothic-0.4.2.tgz" || exit 1
echo expo-google-fonts-league-gothic-0.4.2.tgz
NPM
chmod +x "$tmp/bin/npm"

failed=0
# case: FAKE_NPM_FAILS, then what the output must hold
for case in "0 checksum" "1 EAI_AGAIN (this test's npm)"; do
  fails=${case%% *}
  says=${case#* }
  rm -rf "$tmp/tree" && mkdir -p "$tmp/tree/tools" && cp "$script" "$tmp/tree/tools/fetch-fonts.sh" || exit 1
  : >"$tmp/calls"
  out=$(PATH="$tmp/bin:$PATH" FAKE_NPM_CALLS="$tmp/calls" FAKE_NPM_TARBALL="$tmp/other.tgz" \
        FAKE_NPM_FAILS=$fails sh "$tmp/tree/tools/fetch-fonts.sh" 2>&1)
  rc=$?
  left=$(find "$tmp/tree/assets" -type f 2>/dev/null)
  problem=""
  if ! grep -q "^pack @expo-google-fonts/league-gothic@" "$tmp/calls"; then
    problem="npm was not asked to pack the package by name (calls: '$(cat "$tmp/calls")')"
  elif [ $rc -eq 0 ]; then
    problem="the fetch exited 0"
  elif [ -n "$left" ]; then
    problem="the fetch left font files: $left"
  elif ! printf '%s\n' "$out" | grep -qF "$says"; then
    problem="the output does not say '$says'"
  elif [ "$fails" = 0 ]; then
    sums=$(printf '%s\n' "$out" | grep -oE '[0-9a-f]{128}' | sort -u)
    if ! printf '%s\n' "$sums" | grep -qx "$other_sum" ||
       [ "$(printf '%s\n' "$sums" | grep -vxc "$other_sum")" -ne 1 ]; then
      problem="the output does not give both sums, the pinned one and the tarball's $other_sum"
    fi
  fi
  if [ -n "$problem" ]; then
    echo "npm failing=$fails: $problem (exit $rc); the fetch said:"
    echo "$out"
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 1
echo "font fetch: other bytes from npm refused by their checksum, a failing npm named; no font file left"
