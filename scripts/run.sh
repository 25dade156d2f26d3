#!/usr/bin/env bash
# Set-up (packages, configure, build), then the main job: the host program keelwise-options.
# Arguments are passed on to it (try --help).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" "$here/build" >&2
exec "$here/build/bin/keelwise-options" "$@"
