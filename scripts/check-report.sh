#!/usr/bin/env bash
# Renders a quality-control report in headless Chromium to a PNG, as a person opening it would see
# it, and fails when the page does not show: Chromium fails or writes no picture, the page logs any
# console message (a script error among them; the report holds no script, so it should log
# nothing), or the picture is blank (too few pixels differ from the background).
#
#   scripts/check-report.sh [--png OUT.png] [--size WxH] REPORT.html
#   scripts/check-report.sh [--png OUT.png] [--size WxH] --run GMATRIX DATADIR [--par FILE]
#                           [--set KEYWORD=VALUE]...
#
# The second form first runs gmatrix in a temporary copy of DATADIR with the parameter file FILE
# (default DATADIR/par.dat), each --set appended to it as "$KEYWORD" and VALUE on the next line
# (numeric keywords, below %PARSTART), and checks the qc_report.html it writes.
# Example: the screenshot in docs/qc.md, after a build of gmatrix:
#   scripts/check-report.sh --png docs/qc_report.png --run build/gmatrix examples \
#     --set OUT_QCREPORT=1 --set PPCHECK=1
set -euo pipefail

png=""
size="1200,1600"
run_gmatrix=""
datadir=""
parfile=""
sets=()
report=""
while [ $# -gt 0 ]; do
  case "$1" in
    --png) png=$2; shift 2 ;;
    --size) size=${2/x/,}; shift 2 ;;
    --run) run_gmatrix=$2; datadir=$3; shift 3 ;;
    --par) parfile=$2; shift 2 ;;
    --set) sets+=("$2"); shift 2 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) report=$1; shift ;;
  esac
done

fail() { echo "check-report: $*" >&2; exit 1; }

browser=""
for b in chromium-headless-shell chromium chromium-browser; do
  if command -v "$b" >/dev/null 2>&1; then browser=$b; break; fi
done
[ -n "$browser" ] || fail "no headless Chromium found (scripts/setup.sh installs chromium-headless-shell)"

work=$(mktemp -d "${TMPDIR:-/tmp}/check-report.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ -n "$run_gmatrix" ]; then
  gmatrix=$(cd "$(dirname "$run_gmatrix")" && pwd)/$(basename "$run_gmatrix")
  [ -x "$gmatrix" ] || fail "$run_gmatrix is not an executable"
  [ -d "$datadir" ] || fail "$datadir is not a folder"
  [ -n "$parfile" ] || parfile=$datadir/par.dat
  mkdir "$work/run"
  find "$datadir" -maxdepth 1 -type f -exec cp {} "$work/run/" \;
  cp "$parfile" "$work/run/check-report-par.dat"
  for s in "${sets[@]}"; do
    printf '$%s\n%s\n' "${s%%=*}" "${s#*=}" >>"$work/run/check-report-par.dat"
  done
  if ! (cd "$work/run" && "$gmatrix" check-report-par.dat >gmatrix.log 2>&1); then
    tail -n 20 "$work/run/gmatrix.log" >&2
    fail "gmatrix failed on $datadir"
  fi
  report=$work/run/qc_report.html
fi
[ -n "$report" ] || fail "no report named (see --help)"
[ -s "$report" ] || fail "$report is missing or empty"
report=$(cd "$(dirname "$report")" && pwd)/$(basename "$report")
[ -n "$png" ] || png=$work/report.png
rm -f "$png"

# A fresh profile for each run (two checks may run at once); no sandbox as root, where Chromium
# refuses it; every host name unresolvable, so a page that reaches out shows it by failing.
args=(--headless --disable-gpu --disable-dev-shm-usage --hide-scrollbars --no-first-run --mute-audio
  --user-data-dir="$work/profile" --window-size="$size" --enable-logging=stderr --v=0
  --host-resolver-rules="MAP * ~NOTFOUND" --screenshot="$png")
[ "$(id -u)" -eq 0 ] && args+=(--no-sandbox)
# Chromium takes a few seconds to start; the limit is far above that, for a loaded machine.
if ! timeout 300 "$browser" "${args[@]}" "file://$report" >"$work/chromium.out" 2>"$work/chromium.err"; then
  tail -n 20 "$work/chromium.err" >&2
  fail "$browser failed on $report"
fi
[ -s "$png" ] || { tail -n 20 "$work/chromium.err" >&2; fail "no screenshot written"; }
if grep -q ':CONSOLE' "$work/chromium.err"; then
  grep ':CONSOLE' "$work/chromium.err" >&2
  fail "the page logged console messages"
fi

# Decode the PNG (8-bit RGB or RGBA, as Chromium writes) and count the pixels that differ from the
# background (the colour of the top-left pixel).
python3 - "$png" <<'EOF'
import itertools, struct, sys, zlib

data = open(sys.argv[1], "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n":
    sys.exit("check-report: the screenshot is not a PNG")
pos, idat, width = 8, b"", 0
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        if depth != 8 or colour not in (2, 6):
            sys.exit("check-report: unexpected PNG layout (depth %d, colour type %d)" % (depth, colour))
        bpp = 3 if colour == 2 else 4
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
raw = zlib.decompress(idat)
stride = width * bpp
rows, prev = [], bytes(stride)
for y in range(height):
    f = raw[y * (stride + 1)]
    line = raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
    if f == 2:  # Up, the filter Chromium picks for most rows: a fast path
        line = bytes([(x + b) & 255 for x, b in zip(line, prev)])
    elif f == 1:  # Sub: a running sum of each channel
        out = bytearray(stride)
        for k in range(bpp):
            out[k::bpp] = bytes(itertools.accumulate(line[k::bpp], lambda a, x: (a + x) & 255))
        line = bytes(out)
    elif f in (3, 4):  # Average, Paeth
        out = bytearray(line)
        for i in range(stride):
            a = out[i - bpp] if i >= bpp else 0
            b = prev[i]
            if f == 3:
                out[i] = (out[i] + (a + b) // 2) & 255
            else:
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                out[i] = (out[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        line = bytes(out)
    rows.append(line)
    prev = line
background = rows[0][:3]
ink = sum(1 for row in rows for x in range(0, stride, bpp) if row[x:x + 3] != background)
share = ink / (width * height)
print("check-report: %dx%d, %.1f %% of the pixels drawn" % (width, height, 100 * share))
if share < 0.01:
    sys.exit("check-report: the page is blank (under 1 % of the pixels differ from the background)")
EOF
