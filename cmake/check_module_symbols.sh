#!/usr/bin/env bash
# check_module_symbols.sh MODULE LIBRARY: fails, naming them, when MODULE
# refers to symbols of the client's namespace that LIBRARY does not export.
set -euo pipefail
module="$1" library="$2"
missing=$(comm -23 <(nm -D --undefined-only "$module" | awk '{print $NF}' | grep -E '_ZN?[A-Z]*6velora' | sort -u) \
                   <(nm -D --defined-only "$library" | awk '{print $NF}' | sort -u) || true)
if [ -n "$missing" ]; then
  echo "$(basename "$module") refers to what $(basename "$library") does not export:" >&2
  echo "$missing" | c++filt >&2
  exit 1
fi
