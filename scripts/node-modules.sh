#!/usr/bin/env bash
# Installs Node, npm and the Node package's dependencies (koffi) from its
# committed lockfile when they are missing or older than the lockfile. The
# Node suite needs them, and so do the Python suite's cross-host tables.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh @node
command -v npm > /dev/null || bash scripts/deps.sh @npm
cd node
if [ ! -d node_modules/koffi ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
