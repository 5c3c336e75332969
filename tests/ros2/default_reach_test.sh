#!/usr/bin/env bash
# What depthscope --publish sends with no reach settings of anyone's (no CYCLONEDDS_URI, no
# ROS_AUTOMATIC_DISCOVERY_RANGE), inside a user and network namespace made here: lo up, IPv6
# off, and a veth pair v0/v1 standing in for a network (v0 up at 10.99.0.1/24, v1 up to see what
# v0 sends). Nothing may arrive on v1, and Cyclone's trace must name lo as the only interface
# it selected. As a control that the count sees what goes out, the same run with
# ROS_AUTOMATIC_DISCOVERY_RANGE=SUBNET must reach v1.
#   default_reach_test.sh VIEWER LIBVCAM WORK_DIR
# Skipped (77) where unprivileged user namespaces are off.
set -uo pipefail
viewer="$1" libvcam="$2" work="$3"

mkdir -p "$work"
rm -rf "${work:?}"/*
if ! unshare -rn true 2>/dev/null; then
  echo "SKIP: unshare -rn fails here (unprivileged user namespaces off): no private network to test in" >&2
  exit 77
fi
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="%s"\n' \
  "$libvcam" >"$work/registry.reg"

# A viewer built with TSan lets Cyclone's own internals through (the file says why); elsewhere
# the variable is not read.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(cd "$(dirname "$0")" && pwd)/cyclonedds_tsan.supp"
# Everything below runs in the namespace only.
export VIEWER="$viewer" WORK="$work"
exec unshare -rn bash -s <<'INSIDE'
set -uo pipefail
fail() { echo "FAIL: default reach: $*" >&2; exit 1; }
unset CYCLONEDDS_URI ROS_AUTOMATIC_DISCOVERY_RANGE DISPLAY WAYLAND_DISPLAY VCAM_FAULTS VCAM_DEVICES VCAM_FPS
export DEPTHSCOPE_REGISTRY="$WORK/registry.reg" VCAM_SCENE=static ROS_DOMAIN_ID=7
# IPv6 off before the links exist, so that the kernel's own neighbour discovery sends nothing.
sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 ||
  fail "cannot turn IPv6 off in the namespace"
ip link set lo up || fail "cannot bring lo up"
ip link add v0 type veth peer name v1 || fail "cannot make the veth pair"
ip addr add 10.99.0.1/24 dev v0 && ip link set v0 up && ip link set v1 up ||
  fail "cannot bring v0 and v1 up"
# Packets v1 received: the second field after "v1:" in /proc/net/dev.
received() { awk '$1 == "v1:" { print $3 }' /proc/net/dev; }

before=$(received)
timeout 60 "$VIEWER" --no-window --frames 30 --publish cam >"$WORK/out.txt" 2>"$WORK/err.txt" ||
  fail "the viewer failed: $(cat "$WORK/err.txt")"
[[ $(wc -l <"$WORK/out.txt") -eq 30 ]] || fail "not 30 console lines"
after=$(received)
[[ "$after" -eq "$before" ]] || fail "$((after - before)) packets reached v1 with no reach settings"

# Cyclone's own account of its interfaces: a trace, which chooses no interface of its own.
CYCLONEDDS_URI="<Tracing><Category>config</Category><OutputFile>$WORK/trace.log</OutputFile></Tracing>" \
  timeout 60 "$VIEWER" --no-window --frames 5 --publish cam >/dev/null 2>"$WORK/err.txt" ||
  fail "the traced viewer failed: $(cat "$WORK/err.txt")"
selected=$(grep -o 'selected interfaces: .*' "$WORK/trace.log")
[[ "$selected" == "selected interfaces: lo (index "* ]] || fail "Cyclone selected: '$selected'"
[[ "$selected" != *v0* ]] || fail "Cyclone selected v0 as well: '$selected'"
after=$(received)
[[ "$after" -eq "$before" ]] || fail "$((after - before)) packets reached v1 from the traced run"

# The control: asked for the subnet, the same run reaches v1.
ROS_AUTOMATIC_DISCOVERY_RANGE=SUBNET timeout 60 "$VIEWER" --no-window --frames 10 --publish cam \
  >/dev/null 2>"$WORK/err.txt" || fail "the SUBNET viewer failed: $(cat "$WORK/err.txt")"
[[ $(received) -gt "$after" ]] || fail "the count saw nothing even with SUBNET: it cannot tell"
echo "default reach: no packet on v1; $selected; SUBNET reached v1 with $(( $(received) - after )) packets"
INSIDE
