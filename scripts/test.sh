#!/usr/bin/env bash
# Installs what is missing, builds everything incrementally and runs every test through ctest:
# first the normal build (unit, sandboxed, window and end-to-end tests, and the memory check of the
# real window), then the unit and sandboxed tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a second build of their own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build"
bash "$root/scripts/build.sh" "$root/build-sanitize" -DKAVRIN_SANITIZE=ON -- \
    unit_tests core_tests sandbox_tests uninstall_tests console_tests kavrin-runner kavrin-uninstall

status=0
(cd "$root/build" && ctest --output-on-failure --timeout 900 -j2) || status=1
echo
echo "== under AddressSanitizer and UndefinedBehaviorSanitizer"
(cd "$root/build-sanitize" && ctest --output-on-failure --timeout 900 -L "unit|sandbox" -E "window") || status=1
exit $status
