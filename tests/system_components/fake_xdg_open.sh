#!/bin/sh
# Stands in for xdg-open in the tests: records its arguments, each followed by a NUL byte,
# in the file named by VARNATEL_BROWSER_LOG. The file appears complete, through a rename.
# VARNATEL_BROWSER_SAYS is written to its standard error first (printf's escapes, \n among them);
# "DESCRIPTOR" writes what its standard error is instead, as /proc names it.
# VARNATEL_BROWSER_STATUS makes it end with that exit status, or killed by SIGKILL for "KILL".
printf '%s\0' "$@" > "$VARNATEL_BROWSER_LOG.part" && mv "$VARNATEL_BROWSER_LOG.part" "$VARNATEL_BROWSER_LOG"
if [ "${VARNATEL_BROWSER_SAYS:-}" = DESCRIPTOR ]; then
    readlink /proc/$$/fd/2 >&2
elif [ -n "${VARNATEL_BROWSER_SAYS:-}" ]; then
    printf "$VARNATEL_BROWSER_SAYS" >&2
fi
if [ "${VARNATEL_BROWSER_STATUS:-0}" = KILL ]; then
    kill -KILL $$
fi
exit "${VARNATEL_BROWSER_STATUS:-0}"
