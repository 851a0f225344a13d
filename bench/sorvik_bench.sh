#!/usr/bin/env bash
# Times "sorvik -DIR -QQ -XDN -SD" over a tree of about 20,000 directories and 200,000 empty
# files against find listing the same tree, and prints both times and their ratio.
# Usage: bench/sorvik_bench.sh [path to the sorvik program]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
prog=${1:-$top/build/bin/sorvik}
[ -x "$prog" ] || { echo "no sorvik program at $prog (build it or pass its path)" >&2; exit 1; }

tmp=$(mktemp -d /tmp/sorvik_bench.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
tree=$tmp/tree
mkdir -p "$tree" "$tmp/work"

# 20 top directories x 20 x 50 = 20,000 leaf-level directories (plus the 420 above them),
# 10 files in each leaf directory: 200,000 files.
echo "building the tree in $tree ..."
python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
for a in range(20):
    for b in range(20):
        for c in range(50):
            d = os.path.join(root, "A%02d" % a, "B%02d" % b, "C%03d" % c)
            os.makedirs(d)
            for f in range(10):
                open(os.path.join(d, "F%02d.DAT" % f), "w").close()
PY
cp "$prog" "$tmp/work/sorvik"
sync

now() { date +%s.%N; }

# Warm the cache once so both runs see the same conditions.
find "$tree" > /dev/null

t0=$(now)
find "$tree" > "$tmp/find.txt"
t1=$(now)
(cd "$tree" && KORVANEX_DRIVES="C=$tree;D=$tmp/work" "$tmp/work/sorvik" -DIR -QQ -XDN -SD > "$tmp/sorvik.txt")
t2=$(now)

find_s=$(echo "$t1 - $t0" | bc -l)
sorvik_s=$(echo "$t2 - $t1" | bc -l)
dirs=$(grep -c '^<DIR>' "$tmp/sorvik.txt" || true)
exported=$(tr -cd '\n' < "$tree/DIRECTRY" | wc -c)
printf 'find:   %8.3f s  (%d entries)\n' "$find_s" "$(wc -l < "$tmp/find.txt")"
printf 'sorvik: %8.3f s  (%d directories shown, %d exported)\n' "$sorvik_s" "$dirs" "$exported"
printf 'ratio:  %8.2f\n' "$(echo "$sorvik_s / $find_s" | bc -l)"
