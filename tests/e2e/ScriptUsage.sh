#!/usr/bin/env bash
# Asks every script of scripts/ for its usage, and gives each values that it does not take, in a clone without a build
# folder, where every tool that a script would go on to run (cmake, ctest, apt-get, sudo, unshare, git...) only notes
# that it was called. --help prints the usage on the standard output and ends with 0; a wrong value is named on the
# standard error, before the same usage, and ends with 2. Neither runs anything else. With STREAM_BENCH, the stream
# benchmark's program, that program names each wrong value of a plain run of scripts/bench as the script does.
# usage: ScriptUsage.sh SOURCE [STREAM_BENCH]
set -euo pipefail
source=$1
streamBench=${2:-}

clone=$(mktemp -d)
trap 'rm -rf "$clone"' EXIT
for entry in "$source"/*; do
    case $(basename "$entry") in
    build*) ;;
    *) ln -s "$entry" "$clone/" ;;
    esac
done
tools=$clone.tools
mkdir "$tools"
trap 'rm -rf "$clone" "$tools"' EXIT
calls=$tools/calls
for tool in cmake ctest ninja sudo apt-get dpkg-query unshare clang-format git setpriv timeout java javac; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$tool" "$calls" >"$tools/$tool"
    chmod +x "$tools/$tool"
done
export PATH=$tools:$PATH
cd "$clone"

declare -A usage
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
# Runs a script as a user does from the clone's top folder: status, standard output, standard error, tools called.
run() {
    : >"$calls"
    status=0
    "$@" >"$tools/out" 2>"$tools/err" </dev/null || status=$?
    out=$(cat "$tools/out")
    err=$(cat "$tools/err")
    ran=$(cat "$calls")
}

for script in bench demo format fuzz sandbox setup soak stress test whole; do
    run "scripts/$script" --help
    [ $status = 0 ] || fail "scripts/$script --help ended with $status: $err"
    [[ $out == "usage: scripts/$script"* ]] || fail "scripts/$script --help printed no usage: $out"
    [ -z "$err" ] || fail "scripts/$script --help said on the standard error: $err"
    [ -z "$ran" ] || fail "scripts/$script --help ran $ran"
    usage[$script]=$out
done

# Each script with values that it does not take, and what it says of them.
cases=$(
    cat <<'CASES'
bench|--runs=x|--runs takes a number of runs above 0, not "x"
bench|--seconds=0|--seconds takes a number of seconds above 0, not "0"
bench|socket-5G frob|no row's name starts with "frob"
bench|--frob|there is no option --frob
bench|usb3 x|usb3 takes no argument, not "x"
bench|gentl 0|FRAMES and ROUNDS of gentl are numbers above 0, not "0"
bench|java 10 5 3|java takes FRAMES and ROUNDS, not a third number "3"
bench|gentl many|gentl takes only FRAMES and ROUNDS, not "many"
bench|card 2000 5x|FRAMES and ROUNDS of card are numbers above 0, not "5x"
demo|now|takes no argument, not "now"
format|--fix|there is no option "--fix"
format|--check src|takes one option at most, not also "src"
fuzz|NoSuchTarget|there is no target "NoSuchTarget"
fuzz|all -runs=10|SECONDS is a number of seconds above 0, not "-runs=10"
sandbox|--verbose ls|there is no option "--verbose"; the command comes first
setup|tests|there is no group "tests" in scripts/packages.txt
setup|demo test|takes one group at most, not also "test"
soak|fast|the preset is default, asan or tsan, not "fast"
soak|default 0|MINUTES is a number above 0, not "0"
soak|tsan 5 x|SEED is a number, not "x"
stress|--copies x|--copies takes a number of copies above 0, not "x"
stress|--rounds 0|--rounds takes a number of rounds above 0, not "0"
stress|--timeout -5|--timeout takes a number of seconds above 0, not "-5"
stress|--copies|--copies needs a value
stress|--preset release|--preset takes default, asan or tsan, not "release"
stress|--frobnicate|there is no option --frobnicate
test|release|the preset is default, asan, tsan or fuzz, not "release"
test|--bogus|there is no option "--bogus"; ctest's options come after --
test|asan -R Frame|there is no option "-R"; ctest's options come after --
test|tsan fuzz|takes one preset at most, not also "fuzz"
whole|release|the preset is default, asan or tsan, not "release"
whole|--shards 0|--shards takes a number of shards above 0, not "0"
whole|--bogus|there is no option "--bogus"; gtest's options come after --
whole|--shards 2 --gtest_repeat=2|there is no option "--gtest_repeat=2"; gtest's options come after --
whole|asan tsan|takes one preset, before --shards, and no other word: not "tsan"
whole|--shards 3 tsan|takes one preset, before --shards, and no other word: not "tsan"
CASES
)
while IFS='|' read -r script arguments said; do
    read -ra words <<<"$arguments"
    run "scripts/$script" "${words[@]}"
    named="scripts/$script $arguments"
    [ $status = 2 ] || fail "$named ended with $status"
    [ "$err" = "scripts/$script: $said"$'\n'"${usage[$script]}" ] || fail "$named said: $err"
    [ -z "$ran" ] || fail "$named ran $ran"
done <<<"$cases"

# --help anywhere in a plain run of the benchmark is answered before the build; what it takes goes on to the build.
run scripts/bench socket --help
[ $status = 0 ] && [ "$out" = "${usage[bench]}" ] && [ -z "$ran" ] ||
    fail "scripts/bench socket --help ended with $status and ran $ran: $out"
run scripts/bench socket-5G loss --runs=2 --seconds=0.5
[[ $ran == "cmake --preset default"* ]] || fail "scripts/bench socket-5G loss --runs=2 --seconds=0.5 said: $err"

if [ -n "$streamBench" ]; then
    while IFS='|' read -r script arguments said; do
        [ "$script" = bench ] && [[ ! $arguments =~ ^(usb3|card|gentl|java)( |$) ]] || continue
        read -ra words <<<"$arguments"
        run "$streamBench" "${words[@]}"
        [ $status = 2 ] && [ "${err%%$'\n'*}" = "scripts/bench: $said" ] ||
            fail "the stream benchmark's program with $arguments ended with $status: $err"
    done <<<"$cases"
fi

# What goes on to ctest or gtest comes after --, and goes on to the install and the build, or to the programs.
run scripts/test asan -- -R Frame
[[ $ran == "dpkg-query "* ]] || fail "scripts/test asan -- -R Frame ended with $status and ran $ran: $err"
mkdir -p build/tests
printf '#!/bin/sh\necho "$0 $*" >>"%s"\n' "$calls" >build/tests/test_nothing
chmod +x build/tests/test_nothing
run scripts/whole -- --gtest_filter=None
[ $status = 0 ] && [ "$ran" = "build/tests/test_nothing --gtest_shuffle --gtest_filter=None" ] ||
    fail "scripts/whole -- --gtest_filter=None ended with $status and ran $ran: $err"
rm -r build

# A sandbox without a command says no more than its usage.
run scripts/sandbox
[ $status = 2 ] && [ "$err" = "${usage[sandbox]}" ] || fail "scripts/sandbox without a command ended with $status: $err"

[ $failures = 0 ] || exit 1
echo "passed"
