#!/usr/bin/env bash
# The saving load test at full size: 20 processes each saving the options 50 times through the
# component on one PostgreSQL server (a throwaway cluster, as the test command starts), then the
# figures: saves per second and the longest save.
#   scripts/save-load.sh [BUILD_FOLDER] [WORKERS] [SAVES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
export KEELWISE_LOAD_WORKERS=${2:-20}
export KEELWISE_LOAD_SAVES=${3:-50}
test=$build/tests/component/test_component_save_load
[ -x "$test" ] || { echo "save-load: build $test first" >&2; exit 2; }
source "$here/pg-cluster.sh"
pg_cluster_start
trap pg_cluster_stop EXIT
[ -n "${KEELWISE_TEST_PG:-}" ] || { echo "save-load: no PostgreSQL server" >&2; exit 2; }
"$test" --gtest_filter='*SaveLoadTest*'
