#!/bin/sh
# What the benchmarks need beyond the product's own packages: surf, the peer
# the start-up benchmark compares against. Never part of scripts/deps.sh: the
# browser itself does not need it. Skips what is already installed.
set -e
if ! command -v surf >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends surf
fi
