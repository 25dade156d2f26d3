#!/usr/bin/env bash
# Set-up (packages, configure, build), then every test: the ctest suite (with a throwaway PostgreSQL
# cluster for the database tests) and a short run of every libFuzzer target.
# Exits non-zero on any failure.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
fuzz_build="$here/build-fuzz"
fuzz_seconds=${KEELWISE_FUZZ_SECONDS:-5}

"$here/scripts/setup.sh" "$build"

# A private PostgreSQL cluster on a Unix socket in a temporary folder; stopped on exit.
# shellcheck source=scripts/pg-cluster.sh
source "$here/scripts/pg-cluster.sh"
pg_cluster_start
trap pg_cluster_stop EXIT

export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir "$build" --output-on-failure -j 2 --timeout 600 || status=1

# Fuzzers: a clang build of the parsing layers only.
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S "$here" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKEELWISE_FUZZ=ON -DKEELWISE_WERROR="$werror" >/dev/null
cmake --build "$fuzz_build" -j "$(nproc)"
fuzz_passed=0
fuzz_failed=0
while read -r fuzzer; do
  [ -n "$fuzzer" ] || continue
  corpus="$fuzz_build/corpus/$fuzzer"
  mkdir -p "$corpus"
  seeds="$here/fuzz/seeds/$fuzzer"
  [ -d "$seeds" ] || seeds=""
  echo "fuzz: $fuzzer for ${fuzz_seconds}s"
  if "$fuzz_build/bin/$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=0 \
       -artifact_prefix="$fuzz_build/" "$corpus" $seeds >"$fuzz_build/$fuzzer.log" 2>&1; then
    fuzz_passed=$((fuzz_passed + 1))
  else
    fuzz_failed=$((fuzz_failed + 1))
    tail -n 40 "$fuzz_build/$fuzzer.log"
    status=1
  fi
done < "$fuzz_build/fuzzers.txt"
echo "fuzz: $fuzz_passed passed, $fuzz_failed failed"
exit $status
