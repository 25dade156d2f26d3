#!/usr/bin/env bash
# Set-up (packages, configure, build), then every test: the ctest suite (with a throwaway PostgreSQL
# cluster for the database tests) and a short run of every libFuzzer target.
# Exits non-zero on any failure.
#
# The clang build of the fuzzers needs nothing of the test run, and most tests spend their time
# waiting (on the processes they start, on locks, on the database), so it runs during the test run
# at a lower priority and takes the processor time the tests leave. The fuzzers then run side by
# side, one per processor.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
fuzz_build="$here/build-fuzz"
fuzz_seconds=${KEELWISE_FUZZ_SECONDS:-5}
jobs=$(nproc)

"$here/scripts/setup.sh" "$build"

# Fuzzers: a clang build of the parsing layers only, in the background in a process group of its
# own (ended with the script); its output goes to a log that is shown when it fails.
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
mkdir -p "$fuzz_build"
fuzz_build_log="$fuzz_build/build.log"
set -m
(
  cmake -S "$here" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKEELWISE_FUZZ=ON \
    -DKEELWISE_WERROR="$werror" &&
    nice -n 10 cmake --build "$fuzz_build" -j "$jobs"
) >"$fuzz_build_log" 2>&1 &
fuzz_build_pid=$!
set +m
stop_fuzz_build() { kill -- -"$fuzz_build_pid" 2>/dev/null || true; }

# A private PostgreSQL cluster on a Unix socket in a temporary folder; stopped on exit.
# shellcheck source=scripts/pg-cluster.sh
source "$here/scripts/pg-cluster.sh"
trap 'stop_fuzz_build; pg_cluster_stop' EXIT
pg_cluster_start

export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir "$build" --output-on-failure -j 2 --timeout 600 || status=1

if ! wait "$fuzz_build_pid"; then
  tail -n 60 "$fuzz_build_log"
  echo "fuzz: the clang build failed (log: $fuzz_build_log)"
  exit 1
fi

# Runs one fuzzer for $fuzz_seconds with its corpus and seeds; its output goes to a log of its own.
run_fuzzer() {
  local fuzzer=$1 corpus="$fuzz_build/corpus/$1" seeds="$here/fuzz/seeds/$1"
  mkdir -p "$corpus"
  [ -d "$seeds" ] || seeds=""
  # shellcheck disable=SC2086  # no seeds folder: no argument
  "$fuzz_build/bin/$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=0 \
    -artifact_prefix="$fuzz_build/" "$corpus" $seeds >"$fuzz_build/$fuzzer.log" 2>&1
}

fuzz_passed=0
fuzz_failed=0
declare -A running=()  # process id -> fuzzer
# Waits for one running fuzzer and counts its outcome.
reap_fuzzer() {
  local pid fuzzer
  local done_status=0
  wait -n -p pid "${!running[@]}" || done_status=$?
  fuzzer=${running[$pid]}
  unset "running[$pid]"
  if [ "$done_status" -eq 0 ]; then
    fuzz_passed=$((fuzz_passed + 1))
  else
    fuzz_failed=$((fuzz_failed + 1))
    echo "fuzz: $fuzzer failed (status $done_status)"
    tail -n 40 "$fuzz_build/$fuzzer.log"
    status=1
  fi
}
while read -r fuzzer; do
  [ -n "$fuzzer" ] || continue
  while [ "${#running[@]}" -ge "$jobs" ]; do reap_fuzzer; done
  echo "fuzz: $fuzzer for ${fuzz_seconds}s"
  run_fuzzer "$fuzzer" &
  running[$!]=$fuzzer
done <"$fuzz_build/fuzzers.txt"
while [ "${#running[@]}" -gt 0 ]; do reap_fuzzer; done
echo "fuzz: $fuzz_passed passed, $fuzz_failed failed"
exit $status
