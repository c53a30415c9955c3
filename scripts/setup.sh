#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine, then the
# interface's npm packages from the committed lock file. Safe to run again: packages that
# are already installed are skipped, and npm ci only runs when the lock file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config make git ca-certificates clang-format clang libclang-rt-14-dev
  libwebkit2gtk-4.1-dev webkit2gtk-driver xvfb x11-utils xdotool util-linux
  libcurl4-openssl-dev zlib1g-dev libdeflate-dev libssl-dev nlohmann-json3-dev libgtest-dev
  libonnx-dev libprotobuf-dev python3-onnx python3-opencv python3-numpy
  emscripten
  chromium
  dataset-fashion-mnist
  python3
  dpkg-dev desktop-file-utils appstream lintian librsvg2-bin
)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
if ((${#missing[@]})); then
  echo "Installation des paquets Debian manquants : ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Vite needs Node 20.19 or later; Debian 12's own nodejs package is 18.
node_needed=20.19
node_version=$(node --version | sed 's/^v//')
if [[ "$(printf '%s\n' "$node_needed" "$node_version" | sort -V | head -n 1)" != "$node_needed" ]]; then
  echo "Node $node_version est trop ancien : il faut Node $node_needed ou plus récent (celui de Debian 12 est la version 18)." >&2
  echo "Installez une version récente (par exemple Node 20 ou 22 depuis nodejs.org ou le dépôt NodeSource), placez-la en tête du PATH, puis relancez scripts/setup.sh." >&2
  exit 1
fi

# npm ci wipes node_modules; skip it when the installed tree already matches the lock.
stamp=ui/node_modules/.quorvane-lock
if ! cmp -s ui/package-lock.json "$stamp" 2>/dev/null; then
  (cd ui && npm ci --no-audit --no-fund)
  cp ui/package-lock.json "$stamp"
fi
