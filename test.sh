#!/bin/bash
# Builds everything and runs the tests.
#     ./test.sh [native|asan|powerpc] [CTEST OPTION...]
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"

preset=native
if [[ ${1:-} =~ ^(native|asan|powerpc)$ ]]; then
    preset=$1
    shift
fi

need jq mtd-utils strace
build "$preset"
ctest --test-dir "$(folder_of "$preset")" --parallel "$(nproc)" --output-on-failure --no-tests=error "$@"
