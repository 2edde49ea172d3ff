# Shared by run.sh, test.sh and the benchmarks: installs what is missing and builds;
# its virtual X server serves tests too.
# Sourced, not run.

OSMIRA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building and running needs, as Debian 12 packages: running also takes Qt's
# Wayland platform and Qt's own translations; dpkg-dev and file are what
# `cpack -G DEB` uses to find the package's dependencies.
OSMIRA_BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev liberfa-dev libvterm-dev
                       fonts-liberation2 fonts-dejavu-core qt6-wayland qt6-translations-l10n
                       dpkg-dev file)
# What the tests add: a virtual X server, a small window manager, a robot user
# and a clipboard reader; the accessibility bus on a session bus of the test's
# own, and its Python client; a headless Wayland compositor; the locale
# definitions for a Spanish desktop; pkill, to end what the launcher started;
# and Debian's own checks of the package (desktop entry, metainfo, lintian with
# its manual pages); pefile, to read the Windows programs' resources, and
# ImageMagick, to read the Windows launcher's buttons' pixels off the screen;
# openssl and osslsigncode, to sign what ships for Windows with a throwaway
# certificate and check the signatures; GDAL with its Python module and NumPy,
# which make the calculator's input images and read its output images; bindfs
# (with fuse's fusermount), a file system that makes no nameless files, for
# the calculator's named temporary file; strace, whose fault injection fails
# one system call of a run on purpose; and a one-node Slurm cluster of the
# tests' own (its controller, its node, the commands that submit and watch, and
# munge, which authenticates them).
OSMIRA_TEST_PACKAGES=(xvfb xauth openbox xdotool x11-utils xclip
                      dbus-daemon at-spi2-core python3-pyatspi weston locales procps
                      desktop-file-utils appstream lintian man-db python3-pefile imagemagick
                      openssl osslsigncode gdal-bin python3-gdal python3-numpy bindfs fuse strace
                      slurmctld slurmd slurm-client munge)

# What the run's window against tmux takes (bench/terminal/run.sh): tmux, an X
# server with a window manager and a robot user, and GNU time for the peak
# memory.
OSMIRA_TERMINAL_BENCH_PACKAGES=(tmux xvfb xauth openbox xdotool x11-utils time procps)

# What redrawing the documents' pictures takes (scripts/docs.sh).
OSMIRA_DOCS_PACKAGES=(graphviz)

say() { printf '==> %s\n' "$*" >&2; }

# Installs the given Debian packages that are not installed yet.
osmira_need() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    say "installing ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null; then
            sudo=(sudo)
        else
            echo "These Debian packages are missing: ${missing[*]}" >&2
            echo "Install them as root: apt-get install ${missing[*]}" >&2
            exit 1
        fi
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# osmira_debian_source PACKAGE DIR: prints the folder of Debian's source
# package PACKAGE unpacked under DIR/src, fetching it the first time. It comes
# through a private apt configuration in DIR, with a deb-src line for the
# archive the machine already uses: the machine's own sources stay as they are.
osmira_debian_source() {
    local package=$1 apt=$2 found
    found=$(find "$apt/src" -maxdepth 1 -type d -name "$package-*" 2>/dev/null | head -n 1)
    if [ -z "$found" ]; then
        mkdir -p "$apt/lists/partial" "$apt/sources.list.d" "$apt/src"
        local uri suite
        uri=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null \
                  | grep -v security | head -n 1)
        suite=$(apt-get indextargets --format '$(RELEASE)' 'Created-By: Packages' 2>/dev/null \
                    | grep -v -e security -e updates | head -n 1)
        uri=${uri:-http://deb.debian.org/debian/}
        suite=${suite:-bookworm}
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${uri%/} $suite main" \
            >"$apt/sources.list"
        local options=(-o "Dir::Etc::SourceList=$apt/sources.list"
                       -o "Dir::Etc::SourceParts=$apt/sources.list.d"
                       -o "Dir::State::Lists=$apt/lists"
                       -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
                       -o "APT::Sandbox::User=root")
        say "fetching the source package $package"
        apt-get "${options[@]}" update -qq >&2
        (cd "$apt/src" && apt-get "${options[@]}" source -qq "$package" >/dev/null)
        found=$(find "$apt/src" -maxdepth 1 -type d -name "$package-*" | head -n 1)
    fi
    [ -n "$found" ] || { echo "no source of $package under $apt/src" >&2; return 1; }
    printf '%s\n' "$found"
}

# osmira_start_xvfb DIR: a virtual X server on a display of its own (a
# 1280x1024 screen, no TCP), its log in DIR/xvfb.log; exports DISPLAY once the
# server says its number, within 10 s, or shows the log and fails.
# osmira_stop_xvfb ends it and waits for it; it belongs in the caller's EXIT
# trap. No window manager: windows map the moment they are shown.
osmira_start_xvfb() {
    local dir=$1 number=
    mkfifo "$dir/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    OSMIRA_XVFB_PID=$!
    if ! read -r -t 10 number <"$dir/display" || [ -z "$number" ]; then
        echo "Xvfb did not start:" >&2
        cat "$dir/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$number"
}
osmira_stop_xvfb() {
    if [ -n "${OSMIRA_XVFB_PID:-}" ]; then
        kill "$OSMIRA_XVFB_PID" 2>/dev/null || true
        wait "$OSMIRA_XVFB_PID" 2>/dev/null || true
        OSMIRA_XVFB_PID=
    fi
}

# osmira_build DIR [CMAKE OPTION...]: configures (once) and builds into DIR.
osmira_build() {
    local dir=$1
    shift
    say "building in $dir"
    cmake -S "$OSMIRA_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}
