#!/usr/bin/env bash
# Installs the Debian 12 packages the given commands need, when they are
# missing. Usage: scripts/ensure_packages.sh PACKAGE...
set -euo pipefail

missing=()
for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing Debian packages: ${missing[*]}" >&2
# Another install running at the same time holds the package lock: wait for
# it rather than fail.
lock=(-o DPkg::Lock::Timeout=600)
if [ "$(id -u)" -eq 0 ]; then
    apt-get "${lock[@]}" update -qq && apt-get "${lock[@]}" install -y -qq "${missing[@]}" >&2
elif command -v sudo >/dev/null 2>&1; then
    sudo apt-get "${lock[@]}" update -qq && sudo apt-get "${lock[@]}" install -y -qq "${missing[@]}" >&2
else
    echo "Please install: ${missing[*]}" >&2
    exit 1
fi
