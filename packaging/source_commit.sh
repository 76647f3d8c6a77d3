#!/usr/bin/env bash
# Prints the commit a release is built from, for its BUILD-INFO.txt: the checked-out commit of
# the repository REPO, followed by "with changes not committed" when the working tree differs.
#
#   packaging/source_commit.sh REPO
set -euo pipefail
commit="$(git -C "$1" rev-parse HEAD)"
if [ -n "$(git -C "$1" status --porcelain --untracked-files=normal)" ]; then
  commit="$commit with changes not committed"
fi
echo "$commit"
