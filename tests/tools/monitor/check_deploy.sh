#!/bin/sh
# deploy/ read by the tools that will read it on a real machine.
#   check_deploy.sh prometheus DEPLOY_DIR   promtool: the scrape configuration,
#                                           the rules and their unit tests
#   check_deploy.sh systemd DEPLOY_DIR PROGRAM WORKDIR
#                                           systemd-analyze verify on the unit,
#                                           pointed at the built program
# Exit status 77 (skipped) where the tool is missing.
set -e
here=$(dirname "$(readlink -f "$0")")
deploy=$2
case $1 in
prometheus)
  if ! command -v promtool >/dev/null; then
    echo "check_deploy.sh: no promtool here (scripts/install-deps.sh test installs prometheus)" >&2
    exit 77
  fi
  promtool check config "$deploy/prometheus.yml"
  promtool check rules "$deploy/tavo-rules.yml"
  promtool test rules "$here/tavo-rules.test.yml"
  ;;
systemd)
  if ! command -v systemd-analyze >/dev/null; then
    echo "check_deploy.sh: no systemd-analyze here (a machine without systemd)" >&2
    exit 77
  fi
  mkdir -p "$4"
  sed "s#/usr/local/bin/tavo-monitor#$3#" "$deploy/tavo-monitor.service" >"$4/tavo-monitor.service"
  # verify prints its findings and fails on any of them.
  out=$(systemd-analyze verify "$4/tavo-monitor.service" 2>&1) || {
    echo "$out" >&2
    exit 1
  }
  if [ -n "$out" ]; then
    echo "$out" >&2
    exit 1
  fi
  ;;
*)
  echo "check_deploy.sh: prometheus or systemd" >&2
  exit 2
  ;;
esac
