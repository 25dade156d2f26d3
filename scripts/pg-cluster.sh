# Sourced by the test command: a throwaway PostgreSQL cluster in a temporary folder, run as the
# postgres user, listening only on a Unix socket in that folder (no TCP port two runs could fight
# over). Exports KEELWISE_TEST_PG, the connection string the database tests use.

pg_bin() {
  local d
  for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && { echo "$d"; return; }
  done
  return 1
}

pg_cluster_start() {
  local bin
  if ! bin=$(pg_bin); then
    echo "pg-cluster: no PostgreSQL server found; database tests on PostgreSQL are skipped" >&2
    return 0
  fi
  PG_TEST_DIR=$(mktemp -d /tmp/keelwise-pg.XXXXXX)
  chmod 755 "$PG_TEST_DIR"
  local run=()
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres:postgres "$PG_TEST_DIR"
    # The postgres user works in the cluster's folder: the caller's may be one he cannot enter
    # (a checkout in root's home).
    run=(runuser -u postgres -- env -C "$PG_TEST_DIR")
  fi
  "${run[@]}" "$bin/initdb" -D "$PG_TEST_DIR/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$PG_TEST_DIR/initdb.log" 2>&1 \
    || { cat "$PG_TEST_DIR/initdb.log" >&2; return 1; }
  "${run[@]}" "$bin/pg_ctl" -D "$PG_TEST_DIR/data" -l "$PG_TEST_DIR/server.log" -w -t 60 \
    -o "-c listen_addresses='' -k $PG_TEST_DIR -c fsync=off -c max_connections=60" start >/dev/null \
    || { cat "$PG_TEST_DIR/server.log" >&2; return 1; }
  PG_TEST_BIN=$bin
  export KEELWISE_TEST_PG="Provider=PostgreSQL;Server=$PG_TEST_DIR;Port=5432;Database=postgres;User Id=postgres"
  export KEELWISE_TEST_PG_SOCKET_DIR=$PG_TEST_DIR
  echo "pg-cluster: started in $PG_TEST_DIR"
}

pg_cluster_stop() {
  [ -n "${PG_TEST_DIR:-}" ] || return 0
  local run=()
  [ "$(id -u)" -eq 0 ] && run=(runuser -u postgres -- env -C "$PG_TEST_DIR")
  "${run[@]}" "$PG_TEST_BIN/pg_ctl" -D "$PG_TEST_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$PG_TEST_DIR"
  PG_TEST_DIR=
}
