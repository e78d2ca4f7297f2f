#!/usr/bin/env bash
# The bundle's Turtle checked against the installed LV2 specifications:
# fails on any error or warning.
#   validate.sh BUNDLE_DIR
set -euo pipefail
bundle="$1"
output="$(lv2_validate "$bundle"/*.ttl 2>&1)" || status=$?
echo "$output"
if [ "${status:-0}" -ne 0 ] || grep -qiE '^(error|warning)' <<<"$output"; then
  exit 1
fi
