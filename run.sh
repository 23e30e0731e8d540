#!/bin/bash
# Builds qlsim and runs a job; without arguments, the first example.
#     ./run.sh [JOB.toml [--report FILE.json] [--verbose]]
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"

build native qlsim
(($#)) || set -- "$root/examples/four-devices.toml"
exec "$root/build/qlsim" "$@"
