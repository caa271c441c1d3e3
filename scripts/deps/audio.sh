#!/usr/bin/env bash
# Installs the SILK codec package (a WebAssembly build, run by Node.js through the helper in
# modules/audio/silk/) into .deps/silk of this checkout. The program finds it there, or in the
# folder named by PRESSA_SILK_DIR. Quiet and quick when the pinned version is already there.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
version=3.7.1
dest="$top/.deps/silk"
manifest="$dest/node_modules/silk-wasm/package.json"

if [ -f "$manifest" ] && grep -q "\"version\": \"$version\"" "$manifest"; then
  exit 0
fi

if ! command -v npm >/dev/null 2>&1; then
  # Debian's nodejs ships npm as a package of its own; Node.js builds that bundle npm
  # already have it (and conflict with that package), so it is only added when missing.
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y -qq --no-install-recommends npm
fi

echo "audio.sh: installing silk-wasm $version into $dest"
mkdir -p "$dest"
[ -f "$dest/package.json" ] || printf '{ "private": true }\n' > "$dest/package.json"
npm install --prefix "$dest" --no-audit --no-fund --loglevel=error --save-exact "silk-wasm@$version"
