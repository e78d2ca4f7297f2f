#!/usr/bin/env bash
# The module as a host's loader sees it: it exports its entry points (clap_entry
# unless others are named) and nothing else, and imports no runtime of the
# compiler (libstdc++, libgcc, libwinpthread), which a host's machine may
# lack or hold in another version.
#   module-outside.sh OBJDUMP MODULE [EXPORT...]
set -euo pipefail
objdump="$1"
module="$2"
shift 2
expected="$(printf '%s\n' "${@:-clap_entry}" | sort | xargs)"

headers="$("$objdump" -p "$module")"
if grep -q 'file format pe' <<<"$headers"; then
  # The export table's name list, then the DLLs of the import table.
  exports="$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' <<<"$headers")"
  imports="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z')"
  system='advapi32.dll comctl32.dll comdlg32.dll dwmapi.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll
    oleaut32.dll opengl32.dll shcore.dll shell32.dll ucrtbase.dll user32.dll uxtheme.dll winmm.dll'
else
  exports="$("$objdump" -T "$module" | awk '$NF != "" && $0 !~ /\*UND\*/ && $2 ~ /g/ {print $NF}')"
  imports="$(sed -n 's/^[[:space:]]*NEEDED[[:space:]]*//p' <<<"$headers")"
  system=''
fi

status=0
if [ "$(printf '%s\n' $exports | sort | xargs)" != "$expected" ]; then
  echo "exports other than $expected alone:" $exports
  status=1
fi
for library in $imports; do
  case "$library" in
  libstdc++* | libgcc* | libwinpthread*)
    echo "imports the compiler's runtime: $library"
    status=1
    ;;
  *.dll)
    if ! grep -qw -- "$library" <<<"$system"; then
      echo "imports a library that is not part of Windows: $library"
      status=1
    fi
    ;;
  esac
done
[ "$status" -eq 0 ] && echo "exports: $exports; imports:" $imports
exit "$status"
