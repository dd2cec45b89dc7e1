#!/bin/sh
# Lints one manual page: groff with the man macros and every warning on,
# then mandoc's checker where mandoc is installed (scripts/run_tests.sh
# installs it). Any message from either fails the page.
#
#   sh cmake/lint_man_page.sh PAGE
set -u
page=$1
status=0

messages=$(groff -man -ww -z "$page" 2>&1) || status=1
if [ -n "$messages" ]; then
    printf 'groff -man -ww -z %s:\n%s\n' "$page" "$messages"
    status=1
fi

if command -v mandoc >/dev/null 2>&1; then
    messages=$(mandoc -T lint -W style "$page" 2>&1) || status=1
    if [ -n "$messages" ]; then
        printf 'mandoc -T lint %s:\n%s\n' "$page" "$messages"
        status=1
    fi
else
    echo "mandoc is not installed: only groff checked $page"
fi
exit $status
