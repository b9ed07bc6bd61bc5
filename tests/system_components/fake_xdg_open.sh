#!/bin/sh
# Stands in for xdg-open in the tests: records its arguments, each followed by a NUL byte,
# in the file named by VARNATEL_BROWSER_LOG. The file appears complete, through a rename.
printf '%s\0' "$@" > "$VARNATEL_BROWSER_LOG.part" && mv "$VARNATEL_BROWSER_LOG.part" "$VARNATEL_BROWSER_LOG"
