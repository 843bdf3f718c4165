#!/bin/sh
# Counts how often a window wakes while nothing happens: the calls that wait for the next
# event (poll, ppoll, epoll_wait, select) of all its threads over some seconds, and of them
# the wake-ups, under an X server of its own, with the pointer off the window or resting on it;
# then the same for each thread, with the descriptors it waits on.
#
#   bench/idle_wakeups.sh off|on SECONDS PROGRAM [ARGUMENTS...]
#
# PROGRAM runs in a fresh working folder, with HOME there too, so that no settings of an
# earlier run take part. For Sarvik with a port open, use the latency bench's hold mode:
#   bench/idle_wakeups.sh on 30 build/release/bench/sarvik_latency_bench --hold 60 --connect
# "on" rests the pointer over the window's top left control (its hover help is given the time
# to show before counting starts); "off" puts it in the screen's far corner.
set -eu
pointer=$1
seconds=$2
shift 2
program=$(realpath "$1")
shift

work=$(mktemp -d)
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null
    [ -n "${xserver:-}" ] && kill "$xserver" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xserver=$!
exec 3>&-
while [ ! -s "$work/display" ]; do sleep 0.1; done
DISPLAY=:$(cat "$work/display")
export DISPLAY

mkdir "$work/home"
start() {
    (cd "$work/home" && HOME="$work/home" SARVIK_LOCK_DIR="$work/home" exec "$program" "$@") >>"$work/out" 2>&1 &
    app=$!
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "no window appeared" >&2; cat "$work/out" >&2; exit 1; }
    sleep 2
}
# A first run finds no settings and says so in a message box, which would stand over the
# window; asked to end, it writes them, and the measured run starts as a user's next one does.
start "$@"
kill -TERM "$app"
wait "$app" 2>/dev/null || true
start "$@"
case $pointer in
    on)
        eval "$(xdotool getwindowgeometry --shell "$window")"
        xdotool mousemove $((X + 20)) $((Y + 10))
        ;;
    *) xdotool mousemove 1279 1023 ;;
esac
eval "$(xdotool getmouselocation --shell | grep WINDOW)"
[ "$WINDOW" = "$window" ] && over=over || over=off
# A help that is due shows within a second of the pointer's rest; what follows is rest.
sleep 3
# Every call is counted, as strace -c would; a wake-up is a call that slept (over a millisecond)
# before it returned, which a call that finds its descriptor ready at once is not.
timeout -s INT "$seconds" strace -f -T -e trace=poll,ppoll,epoll_wait,select -p "$app" -o "$work/strace" \
    >/dev/null 2>&1 || true
# Who waits on what: the threads by name, the descriptors by what they are (an eventfd, a
# socket, a pseudo-terminal...), read while the program still runs.
for task in /proc/"$app"/task/*; do
    printf 'thread %s %s\n' "${task##*/}" "$(cat "$task/comm" 2>/dev/null)"
done >"$work/names"
for fd in /proc/"$app"/fd/*; do
    printf 'fd %s %s\n' "${fd##*/}" "$(readlink "$fd" 2>/dev/null | sed 's/^anon_inode:\[\(.*\)\]$/\1/; s/:.*//; s|^/dev/pts/.*|pseudo-terminal|')"
done >>"$work/names"
awk -v s="$seconds" -v p="$(basename "$program")" -v w="$over" '
    FNR == NR { v = substr($0, length($1 " " $2 " ") + 1); if ($1 == "thread") name[$2] = v; else what[$2] = v; next }
    /(poll|ppoll|epoll_wait|select)\(/ {
        calls++; tcalls[$1]++
        line = $0
        while (match(line, /fd=[0-9]+/)) {
            fds[$1] = fds[$1] " " substr(line, RSTART + 3, RLENGTH - 3); line = substr(line, RSTART + RLENGTH)
        }
    }
    match($0, /<[0-9.]+>$/) { if (substr($0, RSTART + 1, RLENGTH - 2) + 0 > 0.001) { slept++; tslept[$1]++ } }
    END {
        printf "%s, pointer %s: %d calls and %d wake-ups in %d s, %.2f and %.2f a second\n",
               p, w, calls, slept, s, calls / s, slept / s
        for (t in tcalls) {
            n = split(fds[t], list, " "); delete seen; shown = ""
            for (i = 1; i <= n; i++) if (!(list[i] in seen)) {
                seen[list[i]] = 1; shown = shown " " list[i] " (" (list[i] in what ? what[list[i]] : "closed") ")"
            }
            printf "  thread %s %s: %.2f calls and %.2f wake-ups a second, on%s\n",
                   t, t in name ? name[t] : "(ended)", tcalls[t] / s, tslept[t] / s, shown | "sort -k 2n"
        }
    }' "$work/names" "$work/strace"
