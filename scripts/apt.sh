# shellcheck shell=bash
# apt-get as root (through sudo when needed), without questions, waiting up
# to five minutes for another apt or dpkg to finish. Sourced by
# scripts/install-deps.sh and scripts/test-package.sh.
apt_get() {
  local as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo)
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -y -q \
    -o DPkg::Lock::Timeout=300 "$@"
}

# The named packages that are not installed, one a line.
missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
