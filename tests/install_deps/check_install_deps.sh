#!/usr/bin/env bash
# Checks scripts/install-deps.sh against this machine's real package manager (run by hand, as
# root, with the Debian mirror reachable; not part of scripts/test.sh: it installs and removes
# a package). A copy of the script that also wants the small package `sl` (not installed here)
# is run:
#   1. with dpkg's lock (/var/lib/dpkg/lock-frontend) held by another process for 12 s: it says
#      once that it waits for that lock and whose it is, then installs sl;
#   2. with the package lists' lock (/var/lib/apt/lists/lock) held for 8 s: likewise;
#   3. with dpkg's lock held longer than TA_APT_LOCK_WAIT=4: it gives up, naming the holder;
#   4. as the unprivileged user nobody with no sudo on PATH, and with a sudo that wants a
#      password and no terminal: it refuses, saying what to run as root;
#   5. as a user (an `id` that says 1000) with a sudo that needs no password (a shim that runs
#      its command): it says it installs through sudo, and does.
# The locks are held with fcntl, as dpkg and apt take them, and released at the end; sl is
# removed again.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
if [ "$(id -u)" -ne 0 ]; then echo "run as root" >&2; exit 2; fi
if dpkg-query -W -f='${Status}' sl 2>/dev/null | grep -q 'install ok installed'; then
  echo "sl is installed already: the check needs a package that is missing" >&2
  exit 2
fi
work="$(mktemp -d)"
chmod 755 "$work"
holders=()
# shellcheck disable=SC2317
finish() {
  local pid
  for pid in "${holders[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  apt-get remove -y -qq sl >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap finish EXIT
mkdir -p "$work/scripts" "$work/no-password" "$work/sudo-ok"
sed 's/^  osslsigncode$/  osslsigncode sl/' "$repo/scripts/install-deps.sh" >"$work/scripts/install-deps.sh"
chmod 755 "$work/scripts" "$work/scripts/install-deps.sh"
grep -q 'osslsigncode sl$' "$work/scripts/install-deps.sh"

status=0
fail() { echo "FAILED: $*" >&2; status=1; }
hold() {  # hold SECONDS LOCK: an fcntl lock held by a python process, until it is taken
  python3 -c '
import fcntl, os, sys, time
fd = os.open(sys.argv[2], os.O_RDWR | os.O_CREAT, 0o640)
fcntl.lockf(fd, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(float(sys.argv[1]))' "$1" "$2" >"$work/holder" &
  holders+=($!)
  for _ in $(seq 1 50); do [ -s "$work/holder" ] && break; sleep 0.1; done
  : >"$work/holder"
}
run() { "$@" >"$work/out" 2>&1 </dev/null; }
installed() { dpkg-query -W -f='${Status}' sl 2>/dev/null | grep -q 'install ok installed'; }
remove_sl() { apt-get remove -y -qq sl >/dev/null 2>&1; }

for lock_hold in "/var/lib/dpkg/lock-frontend 12" "/var/lib/apt/lists/lock 8"; do
  read -r lock secs <<<"$lock_hold"
  hold "$secs" "$lock"
  start=$SECONDS
  if run "$work/scripts/install-deps.sh" && installed &&
    [ "$(grep -c "^waiting for the package manager's lock $lock, held by process [0-9]* (python3)" "$work/out")" -eq 1 ] &&
    [ $((SECONDS - start)) -ge $((secs - 1)) ]; then
    echo "ok: $lock held for $secs s: waited $((SECONDS - start)) s, said so once, installed"
  else
    fail "$lock held for $secs s:"; sed 's/^/  /' "$work/out" >&2
  fi
  remove_sl
done

hold 12 /var/lib/dpkg/lock-frontend
start=$SECONDS
if ! TA_APT_LOCK_WAIT=4 run "$work/scripts/install-deps.sh" && ! installed &&
  grep -q '^FAILED: /var/lib/dpkg/lock-frontend is still held by process [0-9]* (python3) after 4 s' "$work/out" &&
  [ $((SECONDS - start)) -le 8 ]; then
  echo "ok: gave up after $((SECONDS - start)) s: $(grep '^FAILED' "$work/out")"
else
  fail "no give-up after TA_APT_LOCK_WAIT=4:"; sed 's/^/  /' "$work/out" >&2
fi

printf '#!/bin/sh\necho "sudo: a password is required" >&2\nexit 1\n' >"$work/no-password/sudo"
chmod 755 "$work/no-password" "$work/no-password/sudo"
for case in "no sudo:/usr/bin:/bin:is not root and there is no sudo" \
  "a sudo that wants a password:$work/no-password:/usr/bin:/bin:sudo wants a password for this user (nobody) and there is no terminal"; do
  name="${case%%:*}" rest="${case#*:}" want="${case##*:}"
  path="${rest%:*}"
  if ! run setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH="$path" HOME=/tmp \
    "$work/scripts/install-deps.sh" && grep -qF "$want" "$work/out" &&
    grep -qxF "    apt-get update && apt-get install --no-install-recommends sl" "$work/out" && ! installed; then
    echo "ok: nobody, $name: refused and said what to run as root"
  else
    fail "nobody, $name:"; sed 's/^/  /' "$work/out" >&2
  fi
done

cat >"$work/sudo-ok/id" <<'SH'
#!/bin/sh
case "$1" in -u) echo 1000 ;; -un) echo tester ;; *) exec /usr/bin/id "$@" ;; esac
SH
cat >"$work/sudo-ok/sudo" <<SH
#!/bin/sh
echo "sudo \$*" >>"$work/sudo-calls"
[ "\$1" = -n ] && shift
exec "\$@"
SH
chmod 755 "$work/sudo-ok"/*
if PATH="$work/sudo-ok:$PATH" run "$work/scripts/install-deps.sh" && installed &&
  grep -qx 'not root: installing through sudo' "$work/out" &&
  grep -q '^sudo env DEBIAN_FRONTEND=noninteractive apt-get .* install ' "$work/sudo-calls"; then
  echo "ok: a user with a sudo that needs no password: installed through sudo"
else
  fail "through sudo:"; sed 's/^/  /' "$work/out" "$work/sudo-calls" >&2
fi
remove_sl
exit $status
