#!/bin/sh
# Stands in for xdg-open in the page search's test: writes what each of its open descriptors
# refers to, one a line, to the file named by VARNATEL_BROWSER_LOG (complete, through a rename).
# The listing's own descriptor is gone by the time it is read, and is left out.
for descriptor in /proc/$$/fd/*; do
    readlink "$descriptor" || true
done > "$VARNATEL_BROWSER_LOG.part"
mv "$VARNATEL_BROWSER_LOG.part" "$VARNATEL_BROWSER_LOG"
