# Sourced by the test scripts: the toolkit's tests need a display, so without one a private Xvfb is
# started (and stopped when the script exits); start_xvfb starts more (scripts/test.sh gives the tests that
# need a display of their own one each). The display number is drawn at random from a wide range: left to
# itself Xvfb takes the lowest free number, often one a parallel run's server is just giving up, whose
# shutdown can then remove the new server's socket. A server that loses a race for its number is replaced;
# the number is used once the server writes it (it accepts clients then). The server never resets
# (-noreset): by default Xvfb resets whenever its last client leaves, and a test program connecting during
# that reset is turned away, which with many test programs coming and going happens now and then.
xvfb_pids=()
# Starts one server; true with its name (":N") in xvfb_display once it accepts clients, false when none
# started within the bound.
start_xvfb() {
  local display_file n pid
  xvfb_display=""
  display_file=$(mktemp)
  for _ in 1 2 3 4 5 6; do
    n=$(( 1000 + RANDOM % 29000 ))
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    : >"$display_file"
    Xvfb ":$n" -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do
      [ -s "$display_file" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$display_file" ]; then
      xvfb_pids+=("$pid")
      xvfb_display=":$(tr -d '[:space:]' < "$display_file")"
      break
    fi
    kill "$pid" 2>/dev/null || true
  done
  rm -f "$display_file"
  [ -n "$xvfb_display" ]
}
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  if start_xvfb; then
    export DISPLAY=$xvfb_display
  else
    echo "warning: Xvfb did not start within its bound; the toolkit tests will skip" >&2
  fi
fi
stop_private_display() {
  local pid
  for pid in "${xvfb_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  return 0
}
trap stop_private_display EXIT
export GDK_BACKEND=x11
