#!/usr/bin/env bash
# Builds the concurrency tests with clang's ThreadSanitizer into build-tsan/
# (or $TSAN_BUILD_DIR) and runs them; any report fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TSAN_BUILD_DIR:-$root/build-tsan}"

# The whole folder is instrumented, so only the test program is built in it:
# the module would have to carry the sanitizer's runtime.
cmake -S "$root" --preset tsan -B "$build"
cmake --build "$build" --target concurrency_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$build/tests/concurrency/concurrency_tests" --gtest_brief=1
