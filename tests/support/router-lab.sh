#!/usr/bin/env bash
# A home network in network namespaces, for the tests of hosting from home.
#
#   router-lab.sh up RUN MODE DIR   make the namespaces of run RUN (a short
#                                   name of letters and digits) with the
#                                   router in MODE; DIR holds its files and logs
#   router-lab.sh down RUN          remove everything of run RUN
#   router-lab.sh sweep             remove what runs whose owner has gone left
#   router-lab.sh check             exit 0 when namespaces can be made here
#
# Three namespaces per run, joined by veth pairs (none in the machine's own
# namespace, so nothing here is routed anywhere beyond them), addresses of the
# documentation ranges only:
#   dtn-RUN-lan   the home computer: 192.0.2.10/24 on eth0, default route to
#                 the router
#   dtn-RUN-rtr   the home router: lan0 192.0.2.1/24, wan0 203.0.113.1/24,
#                 forwarding with masquerading NAT (nftables); in every MODE
#                 but "none" miniupnpd (the nftables kind) runs on it
#   dtn-RUN-wan   the internet: 203.0.113.20/24 for the outside player, and a
#                 STUN server on 203.0.113.50 and .51 that miniupnpd asks
#                 before it hands out an address of a reserved range
# MODE: "upnp" (UPnP IGD only), "natpmp" (NAT-PMP only), "both", "none" (no IGD
# daemon; the router drops what is sent to it, so a question to it gets no
# answer at all, as from a router with both off), "v6" (no IGD daemon; the
# router also routes IPv6, without NAT and letting connections to the LAN in:
#   dtn-RUN-lan   2001:db8:1::10/64 on eth0, default route to 2001:db8:1::1
#   dtn-RUN-rtr   lan0 2001:db8:1::1/64, wan0 2001:db8:2::1/64, forwarding
#   dtn-RUN-wan   2001:db8:2::20/64, a route to the LAN's /64 through the
#                 router and none beyond; IPv4 as in the other modes).
# IPv6 addresses are made without duplicate address detection, and "up"
# returns once none of the namespaces' addresses is tentative any more.
#
# The owner's process id is kept in /run/detonaut-router-lab/RUN.owner; a
# sweep removes the namespaces of runs whose owner is gone (a test that was
# killed). Needs root, ip (iproute2), nft, miniupnpd and stund.
set -u

STATE=/run/detonaut-router-lab

ns() { echo "dtn-$1-$2"; }

check() {
  [ "$(id -u)" -eq 0 ] || { echo "not root"; return 1; }
  for tool in ip nft miniupnpd stund; do
    command -v "$tool" > /dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] || { echo "$tool is not installed"; return 1; }
  done
  local probe="dtn-probe-$$"
  ip netns add "$probe" 2> /dev/null || { echo "network namespaces cannot be made here"; return 1; }
  ip netns del "$probe"
}

down() {
  local run="$1" where
  for where in lan rtr wan; do
    local name
    name=$(ns "$run" "$where")
    # The daemons of the namespace go with it (they are its only processes).
    for pid in $(ip netns pids "$name" 2> /dev/null); do kill -9 "$pid" 2> /dev/null; done
    ip netns del "$name" 2> /dev/null
  done
  rm -f "$STATE/$run.owner"
}

sweep() {
  [ -d "$STATE" ] || return 0
  local file run owner
  for file in "$STATE"/*.owner; do
    [ -e "$file" ] || continue
    run=$(basename "$file" .owner)
    owner=$(cat "$file" 2> /dev/null)
    if [ -z "$owner" ] || ! kill -0 "$owner" 2> /dev/null; then down "$run"; fi
  done
}

fail() {
  echo "router-lab: $*" >&2
  down "$RUN"
  exit 1
}

up() {
  RUN="$1"
  local mode="$2" dir="$3" owner="${4:-$PPID}"
  case "$mode" in upnp | natpmp | both | none | v6) ;; *) echo "router-lab: unknown mode $mode" >&2; exit 2 ;; esac
  [[ "$RUN" =~ ^[a-z0-9]{1,8}$ ]] || { echo "router-lab: bad run name $RUN" >&2; exit 2; }
  mkdir -p "$STATE" "$dir" || exit 1
  sweep
  echo "$owner" > "$STATE/$RUN.owner"
  local lan rtr wan
  lan=$(ns "$RUN" lan)
  rtr=$(ns "$RUN" rtr)
  wan=$(ns "$RUN" wan)
  ip netns add "$lan" && ip netns add "$rtr" && ip netns add "$wan" || fail "cannot make the namespaces"
  for n in "$lan" "$rtr" "$wan"; do ip -n "$n" link set lo up || fail "no loopback in $n"; done
  # The cables: made straight inside the namespaces.
  ip link add eth0 netns "$lan" type veth peer name lan0 netns "$rtr" || fail "cannot join the LAN"
  ip link add wan0 netns "$rtr" type veth peer name eth0 netns "$wan" || fail "cannot join the outside"
  ip -n "$lan" addr add 192.0.2.10/24 dev eth0
  ip -n "$lan" link set eth0 up
  ip -n "$lan" route add default via 192.0.2.1
  ip -n "$rtr" addr add 192.0.2.1/24 dev lan0
  ip -n "$rtr" addr add 203.0.113.1/24 dev wan0
  ip -n "$rtr" link set lan0 up
  ip -n "$rtr" link set wan0 up
  ip netns exec "$rtr" sysctl -q -w net.ipv4.ip_forward=1 || fail "no forwarding on the router"
  ip -n "$wan" addr add 203.0.113.20/24 dev eth0
  ip -n "$wan" addr add 203.0.113.50/24 dev eth0
  ip -n "$wan" addr add 203.0.113.51/24 dev eth0
  ip -n "$wan" link set eth0 up
  if [ "$mode" = v6 ]; then
    ip -n "$lan" addr add 2001:db8:1::10/64 dev eth0 nodad || fail "no IPv6 on the LAN"
    ip -n "$lan" -6 route add default via 2001:db8:1::1 || fail "no IPv6 route on the LAN"
    ip -n "$rtr" addr add 2001:db8:1::1/64 dev lan0 nodad
    ip -n "$rtr" addr add 2001:db8:2::1/64 dev wan0 nodad
    ip netns exec "$rtr" sysctl -q -w net.ipv6.conf.all.forwarding=1 || fail "no IPv6 forwarding on the router"
    ip -n "$wan" addr add 2001:db8:2::20/64 dev eth0 nodad
    # The outside knows the way to the home's network (as the provider's
    # routers do), and nothing else.
    ip -n "$wan" -6 route add 2001:db8:1::/64 via 2001:db8:2::1 || fail "no IPv6 route outside"
  fi

  # The router's tables, with the chains miniupnpd fills (its default names:
  # "miniupnpd" in inet filter, and its NAT chains in the same table). Only
  # IPv4 is masqueraded.
  local input_policy=accept
  [ "$mode" = none ] && input_policy=drop
  # IPv6 needs no mapping: the router lets connections to the LAN's
  # addresses in.
  local incoming6=""
  [ "$mode" = v6 ] && incoming6='    iifname "wan0" oifname "lan0" ip6 daddr 2001:db8:1::/64 accept'
  cat > "$dir/router.nft" << EOF
table inet filter {
  chain input {
    type filter hook input priority 0; policy $input_policy;
    ct state established,related accept
    iifname "lo" accept
  }
  chain forward {
    type filter hook forward priority 0; policy drop;
    ct state established,related accept
    iifname "lan0" oifname "wan0" accept
$incoming6
    jump miniupnpd
  }
  chain miniupnpd {
  }
  chain prerouting {
    type nat hook prerouting priority -100; policy accept;
    jump prerouting_miniupnpd
  }
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    jump postrouting_miniupnpd
    oifname "wan0" meta nfproto ipv4 masquerade
  }
  chain prerouting_miniupnpd {
  }
  chain postrouting_miniupnpd {
  }
}
EOF
  ip netns exec "$rtr" nft -f "$dir/router.nft" || fail "the router's nftables rules were refused"

  # The STUN server of the outside, for miniupnpd's check of its address.
  ip netns exec "$wan" stund -h 203.0.113.50 -a 203.0.113.51 > "$dir/stund.log" 2>&1 &

  if [ "$mode" = v6 ]; then
    # The link-local addresses are checked for duplicates as the links come
    # up: every address is ready once none is tentative.
    local i
    for i in $(seq 1 200); do
      [ -z "$(for n in "$lan" "$rtr" "$wan"; do ip -n "$n" -6 addr show tentative; done)" ] && break
      sleep 0.05
    done
    for n in "$lan" "$rtr" "$wan"; do
      [ -z "$(ip -n "$n" -6 addr show tentative)" ] || fail "IPv6 addresses still tentative in $n"
    done
  elif [ "$mode" != none ]; then
    local upnp=yes natpmp=yes
    [ "$mode" = natpmp ] && upnp=no
    [ "$mode" = upnp ] && natpmp=no
    cat > "$dir/miniupnpd.conf" << EOF
ext_ifname=wan0
listening_ip=lan0
port=0
enable_upnp=$upnp
enable_natpmp=$natpmp
secure_mode=yes
system_uptime=yes
ext_perform_stun=yes
ext_stun_host=203.0.113.50
ext_stun_port=3478
uuid=3b1e4d2c-5a6f-4e70-8a9b-0c1d2e3f4a5b
friendly_name=Detonaut test router
allow 1024-65535 192.0.2.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
EOF
    # miniupnpd's STUN check needs the server listening: wait for it.
    local i
    for i in $(seq 1 100); do
      ip netns exec "$wan" ss -uln 2> /dev/null | grep -q '203.0.113.50:3478' && break
      sleep 0.05
    done
    ip netns exec "$rtr" miniupnpd -d -f "$dir/miniupnpd.conf" -P "$dir/miniupnpd.pid" > "$dir/miniupnpd.log" 2>&1 &
    # Up once it listens on the LAN for what it answers.
    local wanted=':5351'
    [ "$upnp" = yes ] && wanted=':1900'
    for i in $(seq 1 200); do
      ip netns exec "$rtr" ss -uln 2> /dev/null | grep -q "$wanted" && break
      sleep 0.05
    done
    ip netns exec "$rtr" ss -uln 2> /dev/null | grep -q "$wanted" || fail "miniupnpd did not start (see $dir/miniupnpd.log)"
  fi
  echo "up $RUN $mode"
}

case "${1:-}" in
  up) [ $# -ge 4 ] || { echo "usage: $0 up RUN MODE DIR [OWNER]" >&2; exit 2; }; up "$2" "$3" "$4" "${5:-$PPID}" ;;
  down) [ $# -eq 2 ] || { echo "usage: $0 down RUN" >&2; exit 2; }; down "$2" ;;
  sweep) sweep ;;
  check) check ;;
  *) echo "usage: $0 up|down|sweep|check ..." >&2; exit 2 ;;
esac
