#!/usr/bin/env bash
# Redraws the documents' pictures from their text sources: docs/*.dot into
# docs/*.svg with Graphviz. Not part of the tests; run it after editing a .dot
# file and commit both.
set -euo pipefail
source "$(dirname "$0")/common.sh"

osmira_need "${OSMIRA_DOCS_PACKAGES[@]}"
for source in "$OSMIRA_ROOT"/docs/*.dot; do
    say "drawing ${source#"$OSMIRA_ROOT"/}"
    dot -Tsvg "$source" -o "${source%.dot}.svg"
done
