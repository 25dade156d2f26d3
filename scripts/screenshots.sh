#!/usr/bin/env bash
# Regenerates docs/screenshots: the seven tabs of the options window, shown over a realistic
# product database and registry (apps/keelwise-options/fixture), at normal scale and at twice the
# scale (docs/screenshots/2x). Runs offscreen; needs a build in ./build (or the folder given).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
fixture=$here/apps/keelwise-options/fixture
out=$here/docs/screenshots
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export KEELWISE_REGISTRY_DIR=$scratch/registry
mkdir -p "$KEELWISE_REGISTRY_DIR"
"$build/bin/keelwise-reg" import "$fixture/user.reg" >/dev/null
connect="Provider=SQLite;Data Source=$scratch/keelwise.db;Create=yes"
"$build/bin/keelwise-db" --connect "$connect" init >/dev/null
sqlite3 "$scratch/keelwise.db" <"$fixture/product.sql"

mkdir -p "$out/2x"
"$build/bin/keelwise-options" --connect "$connect" --screenshot "$out" >/dev/null
QT_SCALE_FACTOR=2 "$build/bin/keelwise-options" --connect "$connect" --screenshot "$out/2x" >/dev/null
echo "wrote $out and $out/2x"
