#!/usr/bin/env bash
# Set-up (packages, configure, build), then the main job: the host program keelwise-options.
# Builds only the host program and what it loads (the component and its libraries), so the window
# comes up without waiting for the tests; scripts/test.sh builds everything.
# Arguments are passed on to it (try --help).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" "$here/build" keelwise-options >&2
exec "$here/build/bin/keelwise-options" "$@"
