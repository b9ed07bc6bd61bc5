# Shared by run.sh and test.sh: installs what is missing and configures a build folder.
# Sourced, not run.

set -euo pipefail

# Runs a command as root: directly when we are root, through sudo otherwise.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# Installs the named Debian packages that are not installed yet; does nothing when all are.
install_missing() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    as_root apt-get update -qq
    as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# qt6-l10n-tools compiles the translations (lrelease) and checks them (lupdate);
# qt6-translations-l10n has Qt's own, which the edit menu speaks Japanese with; libssl-dev
# gives the build's packer of the browser extension OpenSSL's libcrypto to sign it with; libcurl
# is the page search's HTTP client; ninja-build is the build tool of every build folder (see
# configure_build).
BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev libxcb1-dev
                libcurl4-openssl-dev qt6-qpa-plugins fonts-ipafont-gothic xdg-utils qt6-l10n-tools
                qt6-translations-l10n libssl-dev)

# The X display, window manager and tools that the end-to-end tests drive the program with,
# the validators of the desktop entry and the AppStream metainfo, `file` (which the packaging
# tests and cpack's Debian generator read the built files' types with), the Wayland desktop of
# the Wayland tests (mutter with Xwayland and a session bus, Qt's Wayland platform plugin), and
# the screen reader stack (AT-SPI with pyatspi) that the accessibility test reads the windows
# through, the real browsers (Chromium, Firefox ESR) that the address hand-off and the browser
# link are checked with (Python's http.server serves and logs their pages), and the
# notification server (dunst) that the notifications of unseen failures are read from, and
# iproute2, whose `ip` brings up the loopback interface of the network namespace in which the
# scripts run a real browser (tests/support/loopback_only.sh), and openssl, which makes the
# certificates of the page search's HTTPS test server.
TEST_PACKAGES=(xvfb xauth openbox xdotool x11-utils imagemagick desktop-file-utils appstream dunst openssl
               file libsm-dev libice-dev mutter xwayland dbus-daemon qt6-wayland
               at-spi2-core python3-pyatspi chromium firefox-esr python3 iproute2)

# clang and its sanitizer and libFuzzer run-time libraries, which bench/fuzz.sh builds with, and
# llvm's llvm-symbolizer, without which clang's sanitizers report a stack without function names,
# files and lines.
FUZZ_PACKAGES=(clang libclang-rt-dev llvm)

# The test build folders (test.sh, bench/soak.sh): optimised as RelWithDebInfo is, with line
# tables only (-g1) for debug information. Those are what the sanitizers' stack traces (with
# inlined frames) and a debugger's backtraces read, at a fifth less compile time than -g.
TEST_BUILD_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
                    -DBUILD_TESTING=ON)
# The sanitizer build folder: -O1 (AddressSanitizer's documentation asks for -O1 or higher). The
# sanitizers check every memory access and operation that optimising leaves, and -O1 leaves at
# least as many as -O2, at a tenth or more less compile time.
SANITIZER_BUILD_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
                         -DBUILD_TESTING=ON -DVARNATEL_SANITIZE=ON)

# configure_build DIR [cmake options...]: configures DIR once (with Ninja, which schedules the
# whole build as one graph and starts no make per folder); later calls only rebuild, with the
# generator the folder was first configured with.
configure_build() {
    local dir="$1"
    shift
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
    fi
}

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# How many compilers and fuzzers run at a time (JOBS=2 ./test.sh asks for two), and how many tests:
# three per processor, since the tests mostly wait on the programs, displays and browsers they
# drive (the stress tests, which fill the processors, run apart: see test.sh).
JOBS="${JOBS:-$(nproc)}"
TEST_JOBS="${TEST_JOBS:-$((3 * JOBS))}"
