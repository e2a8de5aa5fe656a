#!/usr/bin/env bash
# Starts the logger, ready to use, on a fresh machine: installs what is
# missing, builds vexa, and runs it in ./run (made from examples/ the first
# time; files already there are kept, so your own configuration, operator
# list and logs stay). No keying port, paddle or serial device is needed.
# Usage: scripts/run.sh [vexa options and log name]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
build=$here/build-run
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEXA_TESTS=OFF -DVEXA_BENCH=OFF >/dev/null
if [ ! -x "$build/src/entry/vexa" ]; then
  echo "building vexa and kestra, about 15 s (once; later starts are quick)"
fi
cmake --build "$build" -j "$(nproc)" --target vexa kestra >/dev/null
run=$here/run
mkdir -p "$run"
for f in vexa.cfg vexa.op VEXA.SPC; do
  if [ ! -e "$run/$f" ] && [ -e "$here/examples/$f" ]; then cp "$here/examples/$f" "$run/$f"; fi
done
# The configuration file is required; without the examples, a minimal one.
if [ ! -e "$run/vexa.cfg" ]; then
  printf 'MYCALL QQ1XYZ\r\nPOWER HHHHHHH\r\n' >"$run/vexa.cfg"
fi
cd "$run"
exec "$build/src/entry/vexa" "$@"
