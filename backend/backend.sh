#!/usr/bin/env bash
# Reference backend: PostgreSQL + Parse Server on loopback, without systemd.
#   backend.sh start | stop | status | seed [--tasks LIST] [--review TYPE] | report [productKey] | test
# Settings (environment): VLD_BACKEND_STATE (/tmp/vld-backend), VLD_PG_PORT (55432),
# VLD_BACKEND_PORT (1337), VLD_PARSE_APP_ID, VLD_PARSE_REST_KEY.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export VLD_BACKEND_STATE="${VLD_BACKEND_STATE:-/tmp/vld-backend}"
export VLD_PG_PORT="${VLD_PG_PORT:-55432}"
export VLD_BACKEND_PORT="${VLD_BACKEND_PORT:-1337}"
STATE="$VLD_BACKEND_STATE"
PGDATA="$STATE/pg/data"
PGRUN="$STATE/pg/run"
PGLOG="$STATE/pg/postgres.log"
SERVER_PID="$STATE/server.pid"
SERVER_LOG="$STATE/server.log"
START_TIMEOUT_S=60

log() { printf 'backend: %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

pg_bin() {
  local d
  for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/pg_ctl" ] && { printf '%s\n' "$d"; return 0; }
  done
  die "PostgreSQL server binaries not found (apt-get install postgresql)"
}

as_pg() { (cd / && runuser -u postgres -- "$@"); }

random_secret() { node -e 'process.stdout.write(require("crypto").randomBytes(24).toString("hex"))'; }

write_secret() { # file: created once, mode 0600
  local f="$STATE/$1"
  if [ ! -s "$f" ]; then
    (umask 077; random_secret > "$f")
  fi
  chmod 600 "$f"
}

ensure_node_modules() {
  command -v node >/dev/null || die "node is not installed"
  local stamp="$HERE/node_modules/.vld-lock-sum" sum
  sum="$(sha256sum "$HERE/package-lock.json" | cut -d' ' -f1)"
  if [ ! -d "$HERE/node_modules" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$sum" ]; then
    log "installing node packages (npm ci)"
    (cd "$HERE" && npm ci --no-audit --no-fund --loglevel=error >&2)
    printf '%s\n' "$sum" > "$stamp"
  fi
}

pg_running() { [ -f "$PGDATA/postmaster.pid" ] && as_pg "$(pg_bin)/pg_ctl" -D "$PGDATA" status >/dev/null 2>&1; }

server_pid() {
  local pid
  [ -f "$SERVER_PID" ] || return 1
  pid="$(cat "$SERVER_PID")"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  # Only our own server process counts, not whatever reused the number.
  { tr '\0' ' ' < "/proc/$pid/cmdline"; } 2>/dev/null | grep -q "$HERE/server.js" || return 1
  printf '%s\n' "$pid"
}

answers() {
  node -e '
    fetch(`http://127.0.0.1:${process.env.VLD_BACKEND_PORT}/parse/health`)
      .then((r) => process.exit(r.ok ? 0 : 1), () => process.exit(1));'
}

start_postgres() {
  local bin; bin="$(pg_bin)"
  mkdir -p "$STATE"
  chmod 755 "$STATE"
  if [ ! -s "$PGDATA/PG_VERSION" ]; then
    log "initialising PostgreSQL in $PGDATA"
    mkdir -p "$STATE/pg"
    chown postgres: "$STATE/pg"
    chmod 700 "$STATE/pg"
    as_pg mkdir -p "$PGDATA" "$PGRUN"
    as_pg "$bin/initdb" -D "$PGDATA" -U postgres --auth-local=peer --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >/dev/null
  fi
  as_pg mkdir -p "$PGRUN"
  if ! pg_running; then
    as_pg "$bin/pg_ctl" -D "$PGDATA" -l "$PGLOG" -w -t 30 start \
      -o "-c listen_addresses=127.0.0.1 -p $VLD_PG_PORT -k $PGRUN -c fsync=off -c synchronous_commit=off -c full_page_writes=off" >/dev/null \
      || die "PostgreSQL did not start (see $PGLOG)"
  fi
  # Role and database for the server, with a password kept in the state folder.
  local pw; pw="$(cat "$STATE/db.password")"
  local psql="$bin/psql"; [ -x "$psql" ] || psql="$(command -v psql)"
  # The password goes in on standard input, never on a command line.
  as_pg "$psql" -v ON_ERROR_STOP=1 -q -h "$PGRUN" -p "$VLD_PG_PORT" -d postgres >/dev/null <<SQL
\\set pw '$pw'
SELECT 'CREATE ROLE vld LOGIN' WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'vld')\gexec
ALTER ROLE vld WITH LOGIN PASSWORD :'pw';
SELECT 'CREATE DATABASE vld OWNER vld' WHERE NOT EXISTS (SELECT FROM pg_database WHERE datname = 'vld')\gexec
SQL
}

cmd_start() {
  if server_pid >/dev/null && answers; then
    log "already running on http://127.0.0.1:$VLD_BACKEND_PORT/parse/"
    return 0
  fi
  ensure_node_modules
  mkdir -p "$STATE"
  write_secret master.key
  write_secret db.password
  write_secret media.secret
  start_postgres
  if ! server_pid >/dev/null; then
    rm -f "$SERVER_PID"
    # The server writes its own pid file once it listens; setsid -f detaches it from this shell.
    (cd "$HERE" && VLD_SERVER_PID_FILE="$SERVER_PID" setsid -f node "$HERE/server.js" >>"$SERVER_LOG" 2>&1 < /dev/null)
  fi
  local waited=0
  # Our own process must answer: another server on the same port does not count.
  until server_pid >/dev/null && answers; do
    if { [ -f "$SERVER_PID" ] || [ "$waited" -ge 50 ]; } && ! server_pid >/dev/null; then
      tail -n 20 "$SERVER_LOG" >&2 || true
      die "Parse Server exited (log: $SERVER_LOG)"
    fi
    [ "$waited" -ge $((START_TIMEOUT_S * 5)) ] && die "Parse Server did not answer within ${START_TIMEOUT_S}s (log: $SERVER_LOG)"
    sleep 0.2
    waited=$((waited + 1))
  done
  log "running on http://127.0.0.1:$VLD_BACKEND_PORT/parse/ (state: $STATE)"
}

cmd_stop() {
  local pid i
  if pid="$(server_pid)"; then
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$SERVER_PID"
  if [ -d "$PGDATA" ] && pg_running; then
    as_pg "$(pg_bin)/pg_ctl" -D "$PGDATA" -m fast -w stop >/dev/null || true
  fi
  log "stopped"
}

cmd_status() {
  local ok=0 pid
  if pid="$(server_pid)" && answers; then echo "parse-server: running (pid $pid) on http://127.0.0.1:$VLD_BACKEND_PORT/parse/"; else echo "parse-server: stopped"; ok=1; fi
  if [ -d "$PGDATA" ] && pg_running; then echo "postgresql: running on 127.0.0.1:$VLD_PG_PORT"; else echo "postgresql: stopped"; ok=1; fi
  return $ok
}

cmd_seed() {
  answers || die "the backend is not running: run backend.sh start first"
  (cd "$HERE" && node tools/admin.js seed "$@")
}

cmd_report() {
  answers || die "the backend is not running: run backend.sh start first"
  (cd "$HERE" && node tools/admin.js report "$@")
}

cmd_test() {
  local started=0 rc=0
  if ! { server_pid >/dev/null && answers; }; then
    cmd_start
    started=1
  fi
  (cd "$HERE" && node tools/admin.js seed --fixtures-only >/dev/null) || rc=$?
  if [ "$rc" -eq 0 ]; then
    (cd "$HERE" && node --test --test-concurrency=1 test/) || rc=$?
  fi
  [ "$started" -eq 1 ] && cmd_stop
  return "$rc"
}

case "${1:-}" in
  start) cmd_start ;;
  stop) cmd_stop ;;
  status) cmd_status ;;
  seed) shift; cmd_seed "$@" ;;
  report) shift; cmd_report "$@" ;;
  test) cmd_test ;;
  *) echo "usage: backend.sh start|stop|status|seed [--tasks LIST] [--review TYPE]|report [productKey]|test" >&2; exit 2 ;;
esac
