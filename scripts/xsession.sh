# Sourced by the run and test scripts: a private X display of our own with a
# compositing manager (per-pixel alpha on X11 needs one) and a window manager
# (minimize, restore and maximize need one). Never touches another display.

xsession_start() {
    local n
    for n in $(seq 90 119); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            break
        fi
    done
    XSESSION_DISPLAY=":$n"
    Xvfb "$XSESSION_DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    XSESSION_PIDS=($!)
    local i
    for i in $(seq 1 100); do
        xdpyinfo -display "$XSESSION_DISPLAY" >/dev/null 2>&1 && break
        sleep 0.1
    done
    export DISPLAY="$XSESSION_DISPLAY"
    xsetroot -solid '#1d2633' >/dev/null 2>&1 || true
    xcompmgr >/dev/null 2>&1 &
    XSESSION_PIDS+=($!)
    openbox >/dev/null 2>&1 &
    XSESSION_PIDS+=($!)
    sleep 0.5
}

xsession_stop() {
    local p
    for p in "${XSESSION_PIDS[@]:-}"; do
        [ -n "$p" ] && kill "$p" 2>/dev/null || true
    done
    XSESSION_PIDS=()
}
