#!/usr/bin/env bash
# Sets up, builds, and starts korvanex on a ready demo home: drive C is build/demo-drive,
# the home directory C:\COMM holds the programs, the batch files, a dialling list, an
# instruction file and the help database.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$top/build"
drive="$top/build/demo-drive"
home="$drive/comm"
if [ ! -d "$home" ]; then
  mkdir -p "$home" "$drive/work" "$drive/download"
  cp -r "$top/demo/home/." "$home/"
  cp -r "$top/demo/work/." "$drive/work/"
  for f in MIRDALUS.DBF MIRDALUS.DBT; do
    [ -f "$top/build/bin/$f" ] && cp "$top/build/bin/$f" "$home/"
  done
fi
for prog in korvanex sorvik kcommand portprobe; do
  [ -e "$top/build/bin/$prog" ] && ln -sfn "$top/build/bin/$prog" "$home/$prog"
done
cd "$home"
export KORVANEX_DRIVES="C=$drive"
# The home directory on the PATH, as on DOS, so that batch files and the directory list
# renewal find sorvik there.
export PATH="$home:$PATH"
exec "$home/korvanex"
