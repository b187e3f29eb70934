#!/bin/sh
# Packet loss on one host's link: nftables rules in HOST drop PERCENT % of
# the packets it sends and receives on eth0, each packet at random
# (numgen random), both directions.
#
#   loss.sh HOST PERCENT     (1-100)
#   loss.sh HOST off
#
# Run beside the hosts of hosts.sh (within its CMD). Exit status 77 where
# nftables is missing or refused.
set -e
host=$1 percent=$2
command -v nft >/dev/null || { echo "loss.sh: nft not installed (package nftables)" >&2; exit 77; }
ip netns exec "$host" nft delete table inet tavo_loss 2>/dev/null || true
[ "$percent" = off ] && exit 0
if ! ip netns exec "$host" nft -f - <<RULES
table inet tavo_loss {
  chain out {
    type filter hook output priority 0; policy accept;
    oifname "eth0" numgen random mod 100 < $percent drop
  }
  chain in {
    type filter hook input priority 0; policy accept;
    iifname "eth0" numgen random mod 100 < $percent drop
  }
}
RULES
then
  echo "loss.sh: nftables refused the rules here" >&2
  exit 77
fi
