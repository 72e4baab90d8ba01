#!/usr/bin/env bash
# Starts or stops the throwaway PostgreSQL cluster the database tests use.
#   pgcluster.sh start STATE_DIR   -> writes STATE_DIR/conninfo (host port user)
#   pgcluster.sh stop STATE_DIR
# The cluster lives in a private temporary folder, listens on loopback only,
# and runs as an unprivileged user when we are root. With openssl at hand it
# offers TLS with a throwaway certificate, and the logins "quenlar_e2e" and
# "quenlar_repeat" (the installation's end-to-end tests) must come over TLS
# with their passwords.
set -euo pipefail
action=$1
state=$2
mkdir -p "$state"

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$pg_bin" ] || [ ! -x "$pg_bin/initdb" ]; then
  echo "PostgreSQL server binaries not found; install postgresql-15" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  [ -f "$state/datadir" ] || return 0
  local dir
  dir=$(cat "$state/datadir")
  if [ -d "$dir/data" ]; then
    as_owner "$pg_bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  rm -f "$state/datadir" "$state/conninfo"
}

case "$action" in
  start)
    stop_cluster
    dir=$(mktemp -d /tmp/quenlar-pg.XXXXXX)
    chmod 0755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
    echo "$dir" > "$state/datadir"
    as_owner "$pg_bin/initdb" -D "$dir/data" -U quenlar --auth=trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; exit 1; }
    ssl=off
    if command -v openssl >/dev/null \
       && openssl req -new -x509 -days 2 -nodes -subj "/CN=localhost" \
            -keyout "$dir/server.key" -out "$dir/server.crt" >"$dir/openssl.log" 2>&1; then
      chmod 0600 "$dir/server.key"
      [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir/server.key" "$dir/server.crt"
      ssl=on
      hba="$dir/data/pg_hba.conf"
      { echo "hostssl all quenlar_e2e,quenlar_repeat 127.0.0.1/32 scram-sha-256"
        echo "host all quenlar_e2e,quenlar_repeat 127.0.0.1/32 reject"
        cat "$hba"; } > "$hba.new"
      cat "$hba.new" > "$hba" && rm -f "$hba.new"
    fi
    port=$(( 20000 + (RANDOM % 20000) ))
    for attempt in 1 2 3 4 5 6 7 8; do
      if as_owner "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
           -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200 -c ssl=$ssl -c ssl_cert_file=$dir/server.crt -c ssl_key_file=$dir/server.key" start >/dev/null; then
        echo "127.0.0.1 $port quenlar" > "$state/conninfo"
        exit 0
      fi
      port=$(( port + 1 ))
    done
    cat "$dir/server.log" >&2
    exit 1
    ;;
  stop)
    stop_cluster
    ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
