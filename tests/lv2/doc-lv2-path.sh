#!/usr/bin/env bash
# Runs a document's lv2info commands as written, from a folder whose build/
# is the build folder: lilv must find the plug-in and print nothing on
# standard error (it reports each file of an LV2_PATH folder that is not a
# bundle). Every other LV2_PATH of the document must be one of theirs.
#   doc-lv2-path.sh DOCUMENT BUILD_DIR
set -euo pipefail
document="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ln -s "$2" "$work/build"

mapfile -t commands < <(grep -E '^LV2_PATH=\$PWD/build/[^ ]+ lv2info ' "$document")
if [ ${#commands[@]} -eq 0 ]; then
  echo "no 'LV2_PATH=\$PWD/build/... lv2info' command in $document"
  exit 1
fi
for command in "${commands[@]}"; do
  echo "$command"
  (cd "$work" && bash -c "$command") >"$work/output" 2>"$work/errors" || {
    cat "$work/errors"
    exit 1
  }
  if [ -s "$work/errors" ]; then
    echo "lilv printed on standard error:"
    cat "$work/errors"
    exit 1
  fi
  grep -qx 'urn:io.qe4:pumo' "$work/output" || {
    echo "lv2info printed no urn:io.qe4:pumo"
    exit 1
  }
done
checked="$(printf '%s\n' "${commands[@]}" | grep -o '^LV2_PATH=[^ ]*' | sort -u)"
if grep -o 'LV2_PATH=[^ ]*' "$document" | sort -u | grep -vxF "$checked"; then
  echo "^ an LV2_PATH of the document that no lv2info command checks"
  exit 1
fi
