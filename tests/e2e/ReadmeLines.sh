#!/usr/bin/env bash
# Runs the README's lines as a newcomer does, as a user without privileges, from a clone whose build is done:
# installs the library into the README's own prefix, builds the first program and the GenTL program with pkg-config
# and the examples with CMake against the package, runs the programs and the Java example under the simulator or
# with its producer, and builds and runs the USB3 Vision page's program on the simulated libusb. Then asks scripts/setup
# for a missing package on a machine without sudo. Ends with 77 where the machine cannot do it.
# usage: ReadmeLines.sh SOURCE BUILD SANITIZERS
set -euo pipefail
source=$1
build=$2
sanitizers=${3:-}
Nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
# A line of the GenTL program's, for one of the simulated producer's cameras.
GenTLCamera=': SimVendor SimCam-GEV$'
# The line of the USB3 Vision page's program for the simulated camera that it plugs in.
UsbCamera='QXSDK:U3V00001: QXSDK U3vSim, Driver Installed True'

skip() {
    echo "skipped: $*"
    exit 77
}

fail() {
    echo "FAILED: $*"
    exit 1
}

if [ -n "$sanitizers" ]; then
    skip "the README builds against the plain library, and this one has -fsanitize=$sanitizers"
fi

# Outside, become an ordinary user if need be, and go into a sandbox of that user's.
if [ -z "${QXSDK_README_USER:-}" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        QXSDK_README_USER=$(id -un) exec "$source/scripts/sandbox" "$0" "$@"
    fi
    command -v setpriv >/dev/null || skip "root cannot become an ordinary user here: there is no setpriv"
    "${Nobody[@]}" unshare -Urnm true 2>/dev/null || skip "the user nobody cannot have a private network here"
    "${Nobody[@]}" test -r "$source/README.md" -a -x "$build/sim/qxsim" -a -r "$build/cmake_install.cmake" ||
        skip "the user nobody cannot read the clone or its build folder"
    # A newcomer owns the build folder, in which the install leaves the list of what it installed; this one is root's.
    touch "$build/install_manifest.txt"
    chmod a+w "$build/install_manifest.txt"
    # A newcomer starts from an environment of their own. Root's may name a compiler launcher and its cache folder
    # (CMAKE_C_COMPILER_LAUNCHER, CCACHE_DIR) that the user nobody cannot write, and the examples' build would fail on them.
    exec "${Nobody[@]}" env -i PATH="$PATH" QXSDK_README_USER=nobody "$source/scripts/sandbox" "$0" "$@"
fi

# Inside, HOME is a fresh folder; the clone lies where the README's clone line puts it, with the build done.
# Only what the project itself holds is linked: what a newcomer made beside it, first.c, gentl.cpp, program.c or
# my-examples/, stays theirs.
clone=$HOME/qxsdk
mkdir "$clone"
if entries=$(git -C "$source" ls-files 2>/dev/null | cut -d/ -f1 | sort -u) && [ -n "$entries" ]; then
    while IFS= read -r entry; do
        ln -s "$source/$entry" "$clone/"
    done <<<"$entries"
else
    for entry in "$source"/*; do
        case $(basename "$entry") in
        build* | my-examples | first | first.c | gentl | gentl.cpp | program | program.c | *.class) ;;
        *) ln -s "$entry" "$clone/" ;;
        esac
    done
fi
# Bound rather than linked, so that ../.. from its sim/ leads back to the clone, as from a clone's own build folder.
mkdir "$clone/build"
mount --bind "$build" "$clone/build" || fail "cannot bind the build folder into the clone"
cd "$clone"
echo "as $QXSDK_README_USER, in a clone at $clone:"

# Every block of code: the C program, as first.c, and the C++ program of the GenTL producers, as gentl.cpp.
sed -n '/^```c$/,/^```$/{/^```/!p}' README.md >first.c
sed -n '/^```cpp$/,/^```$/{/^```/!p}' README.md >gentl.cpp
blocks=$(grep -c '^```[a-z]' README.md || true)
[ "$blocks" = 2 ] && [ -s first.c ] && [ -s gentl.cpp ] ||
    fail "the README has $blocks blocks of code, not one in C and one in C++: $(grep '^```[a-z]' README.md)"
sed -nE 's/^    ((cmake|export|cc|c\+\+|javac|java|build\/sim\/qxsim|\.\/gentl|\(cd build\/sim|my-examples\/[a-z_]+) .*)/\1/p' \
    README.md \
    >"$HOME/lines"
for step in "--install build --prefix" "pkg-config --cflags --libs" "cmake -S examples" "cmake --build" "-- ./first" \
    "qxsim -- setpriv --inh-caps=-all --bounding-set=-all ./first" "qxsim --help" "javac " " Grab" \
    "c++ -std=c++17 gentl.cpp" "gentl build/sim/SimProducer.cti" "(cd build/sim && ../../gentl ./SimProducer.cti)"; do
    grep -qF -- "$step" "$HOME/lines" || fail "the README has no line with \"$step\" among: $(cat "$HOME/lines")"
done

grep -qF 'ctest --test-dir build -V -R' README.md || fail "the README does not say how to see why a test was skipped"
grep -qF 'QXSDK_CAMERA_XML' README.md || fail "the README does not name the variable that the tests of real files read"

# The clone links to the sources, which an install into it would overwrite.
prefix=$(sed -nE 's/^cmake --install build --prefix ([^ ]*).*/\1/p' "$HOME/lines")
prefix=$(eval echo "$prefix")
[ -n "$prefix" ] || fail "the README installs nowhere of one's own"
case $prefix/ in
"$clone"/*) fail "the README installs into the clone: $prefix" ;;
esac

# The receive path that each run of the first program took, as the log tells it.
log=${XDG_STATE_HOME:-$HOME/.local/state}/qxsdk/qxsdk.log
pathsTaken() {
    tail -c +$((logged + 1)) "$log" 2>/dev/null | grep -o 'driver load [a-z]*\.' | sort -u | tr '\n' ' '
}

# Runs each line of a file in this shell, so that what a line exports holds for the next, and checks what it printed.
runLines() {
    while IFS= read -r line; do
        echo "\$ $line"
        logged=$(stat -c %s "$log" 2>/dev/null || echo 0)
        eval "$line" >"$HOME/output" 2>&1 || fail "ended with $?: $(cat "$HOME/output")"
        sed 's/^/  /' "$HOME/output" | awk 'NR <= 3 || /Frame 9|fatal|rror/'
        case $line in
        *" ./first") grep -cx '[0-9]* x [0-9]*, first byte [0-9]*' "$HOME/output" | grep -qx 10 || fail "not ten frames" ;;&
        *"setpriv "*" ./first") [ "$(pathsTaken)" = "driver load fail. " ] || fail "not the socket path: $(pathsTaken)" ;;
        *" -- ./first") [ "$(pathsTaken)" = "driver load success. " ] || fail "not the packet ring: $(pathsTaken)" ;;
        *" Grab") grep -cx 'Frame [0-9]*: 320 x 240' "$HOME/output" | grep -qx 10 || fail "not ten frames" ;;
        *"gentl build/sim/SimProducer.cti" | *"gentl ./SimProducer.cti)") grep -q "$GenTLCamera" "$HOME/output" ||
            fail "no camera of the producer" ;;
        *" ./program") grep -qx "$UsbCamera" "$HOME/output" || fail "the simulated USB camera is not listed" ;;
        esac
    done <"$1"
}
runLines "$HOME/lines"

[ -x my-examples/grab ] && [ -f my-examples/Grab.jar ] || fail "the CMake build made no examples"
[ -f "$prefix/lib/libQXSDK.so" ] || fail "nothing was installed into $prefix"

# The USB3 Vision page's program, as program.c beside first.c, built and run by the page's own two lines after it.
usbPage=docs/usb3-vision.md
sed -n '/^```c$/,/^```$/{/^```/!p}' "$usbPage" >program.c
[ "$(grep -c '^```[a-z]' "$usbPage")" = 1 ] && [ -s program.c ] || fail "$usbPage has not one block of code, in C"
sed -nE 's/^    ((cc program\.c|LD_LIBRARY_PATH=[^ ]* \.\/program)( .*)?)$/\1/p' "$usbPage" >"$HOME/usb-lines"
[ "$(wc -l <"$HOME/usb-lines")" = 2 ] || fail "$usbPage has not one line to build the program and one to run it"
runLines "$HOME/usb-lines"

# A machine on which the user is not root (as everybody is inside the sandbox): without sudo, and with a sudo that
# refuses to run without a password, as it does for a user who is no sudoer, or with no terminal to ask at.
bare=$HOME/bare
mkdir -p "$bare/bin"
cp "$source/scripts/setup" "$bare/"
printf '%s\n' '[demo]' bash qxsdk-no-such-package >"$bare/packages.txt"
for tool in bash awk dpkg-query dirname; do
    ln -s "$(command -v "$tool")" "$bare/bin/"
done
printf '#!/bin/sh\necho 1000\n' >"$bare/bin/id"
chmod +x "$bare/bin/id"
for sudo in "without sudo" "with a sudo that asks for a password"; do
    if [ "$sudo" != "without sudo" ]; then
        printf '#!/bin/sh\necho "sudo: a password is required" >&2\nexit 1\n' >"$bare/bin/sudo"
        chmod +x "$bare/bin/sudo"
    fi
    echo "\$ scripts/setup </dev/null    # $sudo"
    status=0
    PATH=$bare/bin "$bare/setup" >"$HOME/output" 2>&1 </dev/null || status=$?
    sed 's/^/  /' "$HOME/output"
    [ $status -ne 0 ] || fail "scripts/setup succeeded without the package, $sudo"
    grep -q "missing: qxsdk-no-such-package$" "$HOME/output" ||
        fail "scripts/setup did not name the missing package, $sudo"
    grep -qx "    su -c 'apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
qxsdk-no-such-package'" "$HOME/output" || fail "scripts/setup did not give the command, $sudo"
    ! grep -q "a password is required" "$HOME/output" || fail "scripts/setup let sudo's refusal through, $sudo"
done
echo "passed"
