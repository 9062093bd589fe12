# Helpers for driving the overlay page itself (sourced after driver.sh): scripts run
# in the page through the driver, answers come back through the page's own console
# errors, which it forwards into the diagnostic log.

DIAGNOSTICS=$XDG_STATE_HOME/com.quillora.app/logs/logs/diagnostics.jsonl

# The drawing page's parts, found from the mounted application, as `q` (page, store).
PAGE_FIND='const find = (v) => { if (!v) return null; const c = v.component;
  if (c) { if (c.exposed && c.exposed.overlay) return c.exposed.overlay; const r = find(c.subTree); if (r) return r; }
  if (Array.isArray(v.children)) for (const ch of v.children) { if (ch && typeof ch === "object") { const r = find(ch); if (r) return r; } }
  return null; };
const app = document.querySelector("#app"); const q = app && find(app._vnode);'

# Runs a script in the page with `q` in scope.
page_run() {
  drive overlay-script "{ $(tr '\n' ' ' <<<"$PAGE_FIND") if (q) { $1 } }" >/dev/null
}

# Prints the value of a page expression (as text); nothing when the page gives no
# answer within $2 seconds (default 10). Each question has its own tag, also when
# asked from a subshell.
page_ask() {
  local tag="e2e-answer-$(date +%s%N)"
  page_run "console.error('$tag', String($1));"
  wait_for "grep -q '\"$tag ' '$DIAGNOSTICS'" "${2:-10}" || return 0
  grep -o "\"$tag [^\"]*\"" "$DIAGNOSTICS" | head -1 | sed "s/^\"$tag //; s/\"\$//"
}

# Waits until the page expression $1 is true, for up to $2 seconds (default 10).
page_until() {
  wait_for "[ \"\$(page_ask \"$1\" 2)\" = true ]" "${2:-10}"
}

# How many times the page has applied mode $1, from its own diagnostic events.
page_entries() {
  [ -f "$DIAGNOSTICS" ] || { echo 0; return 0; }
  grep -F '"message":"overlay mode changed"' "$DIAGNOSTICS" | grep -cF "\"to\":\"$1\"" || true
}

# Starts the driver and drawing mode, and returns once the page has taken the mode (by its
# own log: a script can run ahead of an event already on its way to the page) and settled
# its layout. Asked once: a page that starts following the mode late is told it.
start_drawing() {
  start_driver
  wait_for '[ -n "$(window_by_title Quillora)" ]' 15 || fail "no overlay window appeared"
  OVERLAY=$(window_by_title Quillora)
  # Each test starts from a page that has laid itself out.
  page_until 'q.layout.layoutReady' 15 || fail "the page never laid itself out"
  local before
  before=$(page_entries drawing)
  drive drawing >/dev/null
  wait_for "[ \$(page_entries drawing) -gt $before ]" 15 || fail "the page never took drawing mode"
  page_until 'q.page.active && q.page.layoutReady' 15 || fail "the page's layout never settled"
}

# Returns once the page has painted two frames after everything asked of it so far.
page_settled() {
  local tag="e2e-frames-$(date +%s%N)"
  page_run "requestAnimationFrame(() => requestAnimationFrame(() => console.error('$tag')));"
  wait_for "grep -q '\"$tag' '$DIAGNOSTICS'" 10 || fail "the page painted no frames"
}

# A root screenshot in $E2E_TMP/$1.png, once the page has painted.
shot() {
  page_settled
  sleep 0.1
  import -window root "$E2E_TMP/$1.png"
}

# The number of pixels of shot $1 that differ from image $2 by more than 10 %.
pixels_off() {
  compare -metric AE -fuzz 10% "$E2E_TMP/$1.png" "$2" null: 2>&1 | cut -d' ' -f1
}

# A failed comparison's shot and difference go beside the build, to be looked at after
# the test's own folder is gone.
FAILED_SHOTS=$(cd "$(dirname "$QUILLORA")" && pwd)/e2e-failed

# Waits until shot $1 matches reference $2 within $3 pixels; keeps the last shot and
# a picture of the difference in $FAILED_SHOTS when it never does.
matches_reference() {
  local name=$1 reference=$2 limit=${3:-400} i off
  for i in $(seq 1 20); do
    shot "$name"
    off=$(pixels_off "$name" "$reference")
    [ "$off" -le "$limit" ] 2>/dev/null && return 0
    sleep 0.25
  done
  mkdir -p "$FAILED_SHOTS"
  cp "$E2E_TMP/$name.png" "$FAILED_SHOTS/$(basename "$0" .sh)-$name.png"
  compare -fuzz 10% "$E2E_TMP/$name.png" "$reference" "$FAILED_SHOTS/$(basename "$0" .sh)-$name-diff.png" 2>/dev/null || true
  echo "$name: $off pixels off $reference (shot and difference in $FAILED_SHOTS)" >&2
  return 1
}
