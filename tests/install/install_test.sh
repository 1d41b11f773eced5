#!/usr/bin/env bash
# The program as a desktop user meets it after `cmake --install`: installed into a temporary
# prefix whose folders the user cannot write, started from there on a private X server with its
# own home, a recording given on the command line.
#   1. The files are in the freedesktop places and the desktop entry names the video types.
#   2. The installed copy starts, finds its language files, opens and shows the recording (a
#      snapshot by hot key lands in the user's pictures folder), and closes by its Exit hot key.
#   3. Its settings are written under XDG_CONFIG_HOME, nothing beside the executable.
#   4. A second start reads them back from there and keeps them (and the saved playlist).
#
#   install_test.sh BUILD_DIR [CMAKE [BINDIR DATADIR]]   (the build's CMAKE_INSTALL_BINDIR and
#                                                         CMAKE_INSTALL_DATADIR, bin and share unless set)
set -euo pipefail
umask 022

build=$(cd "$1" && pwd)
cmake=${2:-cmake}
bindir=${3:-bin}
datadir=${4:-share}

# The waits below grow with the test time factor as the C++ tests' do (tests/support/TestWait.h):
# LUMIVUE_TEST_TIME_SCALE when set, else 4/cores below four cores times the load per core (1 to 3).
scale=${LUMIVUE_TEST_TIME_SCALE:-$(awk -v c="$(nproc)" '{ l = $1 / c; l = l < 1 ? 1 : l > 3 ? 3 : l;
    f = c < 4 ? 4 / c : 1; print f * l }' /proc/loadavg)}
# tries N: N tries grown by the factor (at least N).
tries() { awk -v n="$1" -v s="$scale" 'BEGIN { s = s < 1 ? 1 : s; printf "%d", n * s + 0.5 }'; }

fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/app*.log; do
        [ -f "$f" ] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }
    done
    exit 1
}

for tool in Xvfb xdotool ffmpeg; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing: scripts/install-deps.sh installs it" >&2; exit 1; }
done

work=$(mktemp -d /tmp/lumivue-install.XXXXXX)
chmod 755 "$work"
xvfb_pid=""
app_pid=""
cleanup() {
    local rc=$?
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
    return $rc
}
trap cleanup EXIT

# --- 1. the layout --------------------------------------------------------------------------
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
touch "$work/installed"
for f in "$bindir/lumivue" "$datadir/lumivue/installed" "$datadir/lumivue/languages/Language_en.xml" \
         "$datadir/lumivue/languages/Language_zh_chs.xml" "$datadir/applications/lumivue.desktop" \
         "$datadir/icons/hicolor/scalable/apps/lumivue.svg"; do
    [ -f "$prefix/$f" ] || fail "$f was not installed"
done
[ -x "$prefix/$bindir/lumivue" ] || fail "$bindir/lumivue is not executable"
desktop=$prefix/$datadir/applications/lumivue.desktop
grep -qx 'Exec=lumivue %F' "$desktop" || fail "the desktop entry does not start lumivue with the chosen files"
grep -qx 'Icon=lumivue' "$desktop" || fail "the desktop entry does not name the installed icon"
for type in video/mp4 video/x-matroska video/x-msvideo video/mp2t; do
    grep -q "^MimeType=.*$type;" "$desktop" || fail "the desktop entry does not open $type"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
fi

# --- the user, who cannot write the program's folder ----------------------------------------
home=$work/home
mkdir -p "$home" "$work/media"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    # The superuser writes everywhere: the program runs as an ordinary user, as installed ones do.
    chown nobody:nogroup "$home"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
    chmod -R a-w "$prefix"
fi
"${as_user[@]}" test ! -w "$prefix/$bindir" || fail "the test user can write the installed $bindir/ folder"

clip=$work/media/camera-01.mp4
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=320x240:rate=25" -t 60 \
    -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p "$clip" || fail "could not make the recording"
chmod 644 "$clip"

# --- a private X server -----------------------------------------------------------------------
display=""
for n in $(shuf -i 100-899 -n 20); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq "$(tries 100)"); do
        [ -S "/tmp/.X11-unix/X$n" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -S "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        display=":$n"
        break
    fi
    kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
done
[ -n "$display" ] || fail "no X server could be started"
export DISPLAY=$display

config_dir=$home/.config/lumivue
config=$config_dir/PlayerConfig.xml
pictures=$home/Pictures/Screenshot

# Starts the installed copy in the background with only the environment a desktop session gives.
start_app() {
    local log=$1
    shift
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        DISPLAY="$display" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy LANG=C.UTF-8 \
        "${as_user[@]}" "$prefix/$bindir/lumivue" "$@" >"$log" 2>&1 &
    app_pid=$!
}

# The main window of the running copy, shown and focused for the keys that follow.
main_window() {
    local wid=""
    for _ in $(seq "$(tries 150)"); do
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its window showed"
        wid=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || fail "the program's window did not show within $(tries 15) s"
    xdotool windowfocus "$wid" 2>/dev/null || true
    echo "$wid"
}

# Exit by the Exit hot key (Ctrl+W), the way that saves the settings; waits for the end.
close_app() {
    local wid=$1
    xdotool windowfocus "$wid" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+w
    for _ in $(seq "$(tries 150)"); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not end within $(tries 15) s of its Exit hot key"
    local rc=0
    wait "$app_pid" || rc=$?
    app_pid=""
    [ "$rc" -eq 0 ] || fail "the program ended with status $rc"
}

# --- 2. first start: a recording on the command line --------------------------------------------
start_app "$work/app1.log" "$clip"
wid=$(main_window)
# The snapshot hot key (F11) does something only once the recording plays in the selected window.
shot=""
for _ in $(seq "$(tries 30)"); do
    xdotool windowfocus "$wid" 2>/dev/null || true
    xdotool key --clearmodifiers F11
    sleep 0.5
    shot=$(find "$pictures" -type f 2>/dev/null | head -n 1 || true)
    [ -n "$shot" ] && break
done
[ -n "$shot" ] || fail "no snapshot of the opened recording in $pictures within $(tries 15) s"
[ -s "$shot" ] || fail "the snapshot $shot is empty"
close_app "$wid"
if grep -q "LoadStringFile() LoadFile fail" "$work/app1.log"; then
    fail "the installed copy did not find its language files"
fi

# --- 3. its settings under XDG_CONFIG_HOME, nothing beside the executable ------------------------
[ -f "$config" ] || fail "no settings written to $config"
grep -q "<FilePath>$clip</FilePath>" "$config" || fail "the opened recording is not in the saved playlist"
grep -q "<CapPicFolder>$home/Pictures/Screenshot/</CapPicFolder>" "$config" || fail "the snapshot folder is not the pictures folder"
extra=$(find "$prefix" -newer "$work/installed" ! -type d)
[ -z "$extra" ] || fail "files were written into the installed program's folders: $extra"

# --- 4. a second start reads them back and keeps them ---------------------------------------
# Settings a user would change: the gap of continuous capture and keeping the play progress.
sed -i -e 's|<ConCapPicGap>1</ConCapPicGap>|<ConCapPicGap>7</ConCapPicGap>|' \
       -e 's|<KeepPlayProgress>0</KeepPlayProgress>|<KeepPlayProgress>1</KeepPlayProgress>|' "$config"
grep -q "<ConCapPicGap>7</ConCapPicGap>" "$config" || fail "the written settings did not hold ConCapPicGap 1"
grep -q "<KeepPlayProgress>1</KeepPlayProgress>" "$config" || fail "the written settings did not hold KeepPlayProgress 0"
start_app "$work/app2.log"
wid=$(main_window)
close_app "$wid"
grep -q "<ConCapPicGap>7</ConCapPicGap>" "$config" || fail "the capture gap was not kept across a restart"
grep -q "<KeepPlayProgress>1</KeepPlayProgress>" "$config" || fail "KeepPlayProgress was not kept across a restart"
grep -q "<FilePath>$clip</FilePath>" "$config" || fail "the saved playlist was not kept across a restart"
[ ! -e "$prefix/$bindir/PlayerConfig.xml" ] || fail "settings were written beside the installed executable"

echo "install test: installed layout, start, open, snapshot, settings under XDG kept across a restart: ok"
