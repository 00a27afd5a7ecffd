#!/usr/bin/env bash
# Runs one test program on an X display no other test uses meanwhile, and in a HOME of its own:
#
#   scripts/with_private_display.sh PROGRAM [ARGUMENTS...]
#
# CTest starts the tests of the folders that click and type with the display's pointer and keyboard, or
# look for their windows on the screen, through it (OWN_DISPLAY in tests/CMakeLists.txt): on one shared
# display such tests had to run alone (another test's window would take the click); each on a display of
# its own they run beside each other. scripts/test.sh starts one display for each test that may run at
# once and hands them to CTest as resources: CTest gives each such test one, which no other test has
# until it ends. Without them (a plain ctest, scripts/tsan.sh) the test gets an Xvfb of its own, started
# here and stopped when it ends. Listing the tests (at build time) needs neither and runs the program as
# it is. The program's exit status is the script's.
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done
home=$(mktemp -d "${TMPDIR:-/tmp}/orvel-test-home.XXXXXX") || exit 1
export HOME=$home
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME WAYLAND_DISPLAY
# CTest's resource: "id:x<display number>,slots:1" (scripts/test.sh).
granted=${CTEST_RESOURCE_GROUP_0_DISPLAYS:-}
if [[ $granted =~ ^id:x([0-9]+), ]]; then
  export DISPLAY=":${BASH_REMATCH[1]}" GDK_BACKEND=x11
  trap 'rm -rf "$home"' EXIT
else
  unset DISPLAY
  source "$(dirname "${BASH_SOURCE[0]}")/private_display.sh"
  trap 'stop_private_display; rm -rf "$home"' EXIT
fi
status=0
"$@" || status=$?
exit "$status"
