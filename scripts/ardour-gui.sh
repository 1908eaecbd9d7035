# Ardour 7's GUI under an Xvfb server of its own with openbox, on the Dummy back-end with no
# dialogs: shared by scripts/check-vst3-editor and bench/ardour-editor-cpu. Sourced, not run.
#
#   ardour_gui_init <work dir> <bundle.vst3> [more bundles...]  fresh HOME, bundles scanned
#   ardour_make_session "<track>:<plug-in name>" ...            one stereo track per plug-in,
#                                                                each plug-in's editor reopened
#                                                                on load; with
#                                                                ardour_region_seconds=<n> set,
#                                                                each track holds n seconds of
#                                                                audio from its start (pink noise
#                                                                and a 220 Hz tone)
#   ardour_start                                                 Xvfb, openbox, Ardour
#   ardour_window <title regex>                                  waits for a visible window
#   ardour_close_window <window>                                 as its close button does
#   ardour_drawn <window>                                        the window's middle is not black
#   ardour_picture <window> <file.png>                           the window as shown, as a PNG
#   ardour_wait_shown <window> <1|0> [seconds]                   waits until shown or hidden
#   ardour_quit                                                  Ctrl+Q; fails unless clean
# The caller sets `fail` (a function printing its argument and exiting) and cleans up
# `ardour_pids` on exit.

ardour_pids=()
ardour_region_seconds=0

ardour_gui_init() {
  ardour_work="$1"
  shift
  export HOME="$ardour_work/home" XDG_CACHE_HOME="$ardour_work/home/.cache"
  export XDG_CONFIG_HOME="$ardour_work/home/.config"
  mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7"
  local bundle
  for bundle in "$@"; do
    ln -s "$bundle" "$HOME/.vst3/$(basename "$bundle")"
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner --force \
      "$HOME/.vst3/$(basename "$bundle")" >/dev/null 2>&1
  done
}

ardour_make_session() {
  local spec track name adds=""
  for spec in "$@"; do
    track="${spec%%:*}"
    name="${spec#*:}"
    adds+="add(\"$track\", \"$name\")"$'\n'
  done
  cat >"$ardour_work/create.lua" <<LUA
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_sample_rate(48000)
AudioEngine:start(false)
local s = create_session("$ardour_work/session", "session", 48000)
function add(track_name, plugin)
  local track = s:new_audio_track(2, 2, nil, 1, track_name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
  if $ardour_region_seconds > 0 then
    -- Bounced from the empty track; its files get their audio once the session is saved.
    local region = track:bounce_range(0, $ardour_region_seconds * 48000, ARDOUR.InterThreadInfo(), track:main_outs(), false, "tone", false)
    if region:isnil() then os.exit(1) end
    track:playlist():add_region(region, Temporal.timepos_t(0), 1, false, 0, 0, false)
  end
  local proc = ARDOUR.LuaAPI.new_plugin(s, plugin, ARDOUR.PluginType.VST3, "")
  if proc:isnil() or track:add_processor_by_index(proc, 0, nil, true) ~= 0 then os.exit(1) end
end
$adds
s:save_state("", false, false, false, false, false)
collectgarbage()
close_session()
LUA
  # Ardour 7.3 can die on its own at session teardown: what counts is the saved session, and a
  # run that left none is repeated once from a clean start.
  local attempt
  for attempt in 1 2; do
    rm -rf "$ardour_work/session"
    timeout 180 ardour7-lua "$ardour_work/create.lua" >"$ardour_work/create.log" 2>&1 || true
    ardour_session_has "$@" && break
    if [ "$attempt" -eq 2 ]; then
      cat "$ardour_work/create.log"
      fail "the session could not be made"
    fi
  done
  if [ "$ardour_region_seconds" -gt 0 ]; then ardour_fill_regions; fi
  # Reopen each plug-in's own editor on load. The engine hints of the headless run would make
  # the GUI warn that the device changed; without them it takes the saved Dummy engine state.
  python3 - "$ardour_work/session/session.ardour" "$@" <<'PY'
import re, sys
path = sys.argv[1]
s = open(path).read()
windows = ""
for spec in sys.argv[2:]:
    track, name = spec.split(":", 1)
    found = re.search(r'<Route [^>]*id="(\d+)" name="%s"' % re.escape(track), s)
    route = found.group(1)
    # The track's own processor: the first of that name after the track's start.
    proc = re.search(r'<Processor id="(\d+)" name="%s"' % re.escape(name), s[found.end():]).group(1)
    windows += '      <Window name="P-%s-%s" visible="1" custom-ui="1"/>\n' % (route, proc)
s = re.sub(r'\s*<EngineHints[^>]*/>', '', s)
s = s.replace('</Session>', '  <Extra>\n    <UI>\n%s    </UI>\n  </Extra>\n</Session>' % windows)
open(path, 'w').write(s)
PY
  touch "$XDG_CONFIG_HOME/ardour7/.a7"  # not the first run: no welcome dialogs
  cat >"$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="plugin-gui-behavior" value="PluginGUIDestroyVST"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="" input-device="Silence" output-device="Silence" sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0" input-channels="0" output-channels="0" active="1" use-buffered-io="0" midi-option="" lru="1765000000"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
XML
}

# The bounced regions' audio: pink noise and a 220 Hz tone around -12 dBFS, as 32-bit float
# samples in place of the bounced silence (the files' headers stay as the host wrote them).
ardour_fill_regions() {
  python3 - "$ardour_work"/session/interchange/session/audiofiles/*.wav <<'PY'
import array, math, random, sys
random.seed(57)
for channel, path in enumerate(sorted(sys.argv[1:])):
    with open(path, "r+b") as f:
        data = f.read()
        at = data.index(b"data") + 8
        n = (len(data) - at) // 4
        b0 = b1 = b2 = 0.0
        out = array.array("f", bytes(4 * n))
        step = 2 * math.pi * 220 / 48000
        for i in range(n):
            w = random.uniform(-1.0, 1.0)
            b0 = 0.99765 * b0 + w * 0.0990460
            b1 = 0.96300 * b1 + w * 0.2965164
            b2 = 0.57000 * b2 + w * 1.0526913
            out[i] = (b0 + b1 + b2 + w * 0.1848) * 0.05 + 0.25 * math.sin(step * i + channel)
        if sys.byteorder != "little":
            out.byteswap()
        f.seek(at)
        f.write(out.tobytes())
PY
}

# Whether the saved session holds every "<track>:<plug-in>" processor.
ardour_session_has() {
  local spec
  for spec in "$@"; do
    grep -q "<Processor id=\"[0-9]*\" name=\"${spec#*:}\"" "$ardour_work/session/session.ardour" \
      2>/dev/null || return 1
  done
}

ardour_start() {
  mkfifo "$ardour_work/ready"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ardour_work/ready" \
    >"$ardour_work/xvfb.log" 2>&1 &
  ardour_pids+=($!)
  local display=""
  read -r -t 60 display <"$ardour_work/ready" || true
  [ -n "$display" ] || fail "Xvfb did not start"
  export DISPLAY=":$display"
  openbox >"$ardour_work/openbox.log" 2>&1 &
  ardour_pids+=($!)
  ARDOUR_TRY_AUTOSTART_ENGINE=1 ardour "$ardour_work/session/session.ardour" \
    >"$ardour_work/ardour.log" 2>&1 &
  ardour_pid=$!
  ardour_pids+=("$ardour_pid")
}

# Prints the first visible window whose title matches; waits up to 60 s.
ardour_window() {
  local w="" _
  for _ in $(seq 240); do
    w="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)"
    [ -n "$w" ] && break
    kill -0 "$ardour_pid" 2>/dev/null || fail "Ardour ended while waiting for \"$1\""
    sleep 0.25
  done
  [ -n "$w" ] || fail "no window \"$1\""
  echo "$w"
}

# Asks the window to close, as its title bar's close button does (WM_DELETE_WINDOW).
ardour_close_window() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(e))
x.XFlush(d)
PY
}

# Runs the Python script on standard input with the given arguments, after the lines that open
# the display (`d`, through Xlib as `x`) and declare the calls that read its pixels: XGetImage
# (ZPixmap: format 2) and XGetPixel.
ardour_xlib_python() {
  local prelude
  prelude="$(
    cat <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x.XGetPixel.restype = ctypes.c_ulong
x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
d = x.XOpenDisplay(None)
PY
  )"
  python3 -c "$prelude"$'\n'"$(cat)" "$@"
}

# Whether the middle half of the window's area is drawn (more than 90 % of it not black).
ardour_drawn() {
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  ardour_xlib_python "$X" "$Y" "$WIDTH" "$HEIGHT" <<'PY'
x0, y0, w, h = map(int, sys.argv[1:5])
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
img = x.XGetImage(d, x.XDefaultRootWindow(d), x0, y0 + h // 4, w, h // 2, 0xFFFFFFFF, 2)
lit = sum(1 for j in range(0, h // 2, 8) for i in range(0, w, 8) if x.XGetPixel(img, i, j) & 0xFFFFFF)
total = len(range(0, h // 2, 8)) * len(range(0, w, 8))
sys.exit(0 if lit > total * 0.9 else 1)
PY
}

# Saves the window's picture, its children's included, as an RGB PNG (through a temporary
# sibling, then renamed).
ardour_picture() {
  ardour_xlib_python "$1" "$2" <<'PY'
import os, struct, zlib
win, out = int(sys.argv[1]), sys.argv[2]
x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.POINTER(ctypes.c_ulong)] + \
    [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
root, gx, gy = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
x.XGetGeometry(d, win, ctypes.byref(root), ctypes.byref(gx), ctypes.byref(gy), ctypes.byref(w),
               ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth))
w, h = w.value, h.value
img = x.XGetImage(d, win, 0, 0, w, h, 0xFFFFFFFF, 2)
rows = bytearray()
for j in range(h):
    rows.append(0)
    for i in range(w):
        p = x.XGetPixel(img, i, j)
        rows += bytes(((p >> 16) & 255, (p >> 8) & 255, p & 255))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))
with open(out + ".part", "wb") as f:
    f.write(png)
os.replace(out + ".part", out)
PY
}

# Waits until the window is shown (1) or hidden (0); fails after `$3` seconds (default 20).
ardour_wait_shown() {
  python3 - "$1" "$2" "${3:-20}" <<'PY' || fail "window $1 did not become $([ "$2" = 1 ] && echo shown || echo hidden)"
import ctypes, sys, time
win, want, limit = int(sys.argv[1]), sys.argv[2] == "1", float(sys.argv[3])
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]
x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]
d = x.XOpenDisplay(None)
a = Attributes()
give_up = time.monotonic() + limit
while time.monotonic() < give_up:
    if x.XGetWindowAttributes(d, win, ctypes.byref(a)) and (a.map_state == 2) == want:
        sys.exit(0)
    time.sleep(0.02)
sys.exit(1)
PY
}

ardour_main_window() {
  ardour_window ' - Ardour$'
}

ardour_quit() {
  local main status="" _
  main="$(ardour_main_window)"
  xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
  xdotool key --window "$main" ctrl+q
  for _ in $(seq 120); do
    if ! kill -0 "$ardour_pid" 2>/dev/null; then
      status=0
      wait "$ardour_pid" || status=$?
      break
    fi
    sleep 0.25
  done
  [ -n "$status" ] || fail "Ardour did not quit"
  [ "$status" -eq 0 ] || fail "Ardour quit with status $status"
}
