#!/usr/bin/env bash
# Builds and runs the consumer project against the checkout (add_subdirectory)
# and against an installation of the already built library (find_package).
#   run.sh CHECKOUT BUILD_DIR WORK_DIR
set -euo pipefail
checkout=$1 build=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

cmake -S "$checkout/tests/consumer" -B "$work/sub" -DTETHER_CHECKOUT="$checkout" -DTETHER_CONSUME=subdirectory >/dev/null
cmake --build "$work/sub" -j "$(nproc)" >/dev/null
"$work/sub/consumer"

cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$checkout/tests/consumer" -B "$work/pkg" -DTETHER_CONSUME=package -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/pkg" -j "$(nproc)" >/dev/null
"$work/pkg/consumer"
