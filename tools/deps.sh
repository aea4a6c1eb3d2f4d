#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing: those the program's build
# needs (./run), and with --tests also those of the tests, the benchmarks and CI's format check
# (./test, .ci/run).
# Idempotent: a machine that has everything is left alone without touching apt.
set -euo pipefail

# Build tools.
PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  # Windows, dialogs, printing, pictures, help.
  qt6-base-dev qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-documentation-tools libqt6svg6
  # MIDI ports, built-in synthesizer with its General MIDI sound font, audio in and out, wave files, mixer.
  librtmidi-dev libfluidsynth-dev timgm6mb-soundfont portaudio19-dev libsndfile1-dev libasound2-dev
  # User-data export and import packages.
  libzip-dev
  # Music symbols for the staff and rhythm pictures.
  fonts-symbola
)
TEST_PACKAGES=(
  # The test and benchmark frameworks.
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # The house style's formatter, at the version the style is held with (tools/format.sh).
  clang-format-14
  # Benchmarks only: the reference pitch tracker and the command-line synthesizer they are compared with.
  aubio-tools fluidsynth fluid-soundfont-gm
  # Benchmarks only: the first-paint benchmark watches a private X display from outside and closes
  # the programs' windows there.
  xvfb libx11-dev xdotool
)
case "${1:-}" in
  "") ;;
  --tests) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
  *) echo "usage: tools/deps.sh [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  [[ $p == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "error: need root or sudo to install ${missing[*]}" >&2; exit 1; }
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
