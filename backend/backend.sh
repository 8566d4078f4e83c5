#!/usr/bin/env bash
# Reference backend: PostgreSQL + Parse Server on loopback, without systemd.
#   backend.sh start [--instances N] | stop | status | seed [--tasks LIST] [--review TYPE]
#              | report [productKey] | media NAME | test
#              | screenshot reject PRODUCT VIEWID | screenshot replace PRODUCT VIEWID FILE
# Settings (environment): VLD_BACKEND_STATE (/var/lib/vld-backend), VLD_PG_PORT (55432),
# VLD_BACKEND_PORT (1337), VLD_INSTANCE_BASE_PORT (public port + 10000), VLD_PG_FSYNC (on),
# VLD_REDIS_PORT (56379), VLD_SERVICE_USER (vld-backend), VLD_PARSE_APP_ID, VLD_PARSE_REST_KEY;
# limits: see README.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export VLD_BACKEND_STATE="${VLD_BACKEND_STATE:-/var/lib/vld-backend}"
export VLD_PG_PORT="${VLD_PG_PORT:-55432}"
export VLD_BACKEND_PORT="${VLD_BACKEND_PORT:-1337}"
export VLD_REDIS_PORT="${VLD_REDIS_PORT:-56379}"
STATE="$VLD_BACKEND_STATE"
PGDATA="$STATE/pg/data"
PGRUN="$STATE/pg/run"
PGLOG="$STATE/pg/postgres.log"
RUN="$STATE/run"
SUPERVISOR_PID="$RUN/supervisor.pid"
LOG_DIR="$STATE/log"
SERVER_LOG="$LOG_DIR/server.log"
REDIS_DIR="$STATE/redis"
REDIS_PID="$REDIS_DIR/redis.pid"
SERVICE_USER="${VLD_SERVICE_USER:-vld-backend}"
START_TIMEOUT_S=90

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

write_secret() { # file: created once; readable by the server's user only
  local f="$STATE/$1"
  if [ ! -s "$f" ]; then
    (umask 077; random_secret > "$f")
  fi
  if [ "$(id -u)" -eq 0 ]; then chown "root:$SERVICE_USER" "$f"; chmod 640 "$f"; else chmod 600 "$f"; fi
}

# The state folder holds the keys: it must belong to whoever runs this script (or root) and no
# one else may write to it, or another user could have put a master key of their choosing there.
check_state() {
  if [ ! -e "$STATE" ]; then
    (umask 022; mkdir -p "$STATE")
  fi
  [ -d "$STATE" ] && [ ! -L "$STATE" ] || die "refusing state folder $STATE: not a folder"
  local owner mode
  owner="$(stat -c %u "$STATE")"
  mode="$(stat -c %a "$STATE")"
  if [ "$owner" != "$(id -u)" ] && [ "$owner" != 0 ]; then
    die "refusing state folder $STATE: it belongs to $(stat -c %U "$STATE"), not to $(id -un) (remove it or set VLD_BACKEND_STATE)"
  fi
  if (( 8#$mode & 8#022 )); then
    die "refusing state folder $STATE: others may write to it (mode $mode)"
  fi
}

# The server runs as an unprivileged system user, created on first start when run as root.
ensure_service_user() {
  [ "$(id -u)" -eq 0 ] || return 0
  if ! id -u "$SERVICE_USER" >/dev/null 2>&1; then
    log "creating system user $SERVICE_USER"
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$SERVICE_USER"
  fi
}

as_service() {
  if [ "$(id -u)" -eq 0 ]; then (cd / && runuser -u "$SERVICE_USER" -- "$@"); else "$@"; fi
}

# The code the server runs: this checkout, or a copy in the state folder when the server's user
# cannot read this checkout (a clone in root's home).
APP="$HERE"
prepare_app() {
  APP="$HERE"
  [ "$(id -u)" -eq 0 ] || return 0
  as_service test -r "$HERE/server.js" -a -x "$HERE/node_modules" && return 0
  local stamp
  stamp="$( (cd "$HERE" && find . -path ./node_modules -prune -o -type f -newer "$STATE/app/.vld-copied" -print 2>/dev/null | head -1) || true)"
  if [ ! -f "$STATE/app/.vld-copied" ] || [ -n "$stamp" ] || ! cmp -s "$HERE/node_modules/.vld-lock-sum" "$STATE/app/node_modules/.vld-lock-sum"; then
    log "copying the server to $STATE/app ($SERVICE_USER cannot read $HERE)"
    rm -rf "$STATE/app.new"
    cp -a "$HERE" "$STATE/app.new"
    chmod -R go+rX,go-w "$STATE/app.new"
    touch "$STATE/app.new/.vld-copied"
    rm -rf "$STATE/app"
    mv "$STATE/app.new" "$STATE/app"
  fi
  APP="$STATE/app"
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

# Durable by default; VLD_PG_FSYNC=off (for tests) trades crash safety for speed.
pg_durability() {
  case "${VLD_PG_FSYNC:-on}" in
    off) printf '%s' "-c fsync=off -c synchronous_commit=off -c full_page_writes=off" ;;
    on) printf '%s' "-c fsync=on" ;;
    *) die "VLD_PG_FSYNC must be on or off" ;;
  esac
}

# VLD_PG_STATS=1 loads pg_stat_statements, which counts time and calls per statement (read with
# `SELECT … FROM pg_stat_statements` as postgres). It takes effect when PostgreSQL starts.
pg_stats() {
  case "${VLD_PG_STATS:-0}" in
    1) printf '%s' "-c shared_preload_libraries=pg_stat_statements -c pg_stat_statements.track=top" ;;
    0) ;;
    *) die "VLD_PG_STATS must be 0 or 1" ;;
  esac
}

pg_running() { [ -f "$PGDATA/postmaster.pid" ] && as_pg "$(pg_bin)/pg_ctl" -D "$PGDATA" status >/dev/null 2>&1; }

pid_from() { # pid file, what its command line must hold
  local pid
  [ -f "$1" ] || return 1
  pid="$(cat "$1")"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  # Only our own process counts, not whatever reused the number.
  { tr '\0' ' ' < "/proc/$pid/cmdline"; } 2>/dev/null | grep -q -- "$2" || return 1
  printf '%s\n' "$pid"
}

server_pid() { pid_from "$SUPERVISOR_PID" "/supervisor.js"; } # the supervisor's pid
redis_pid() { pid_from "$REDIS_PID" "redis-server"; }

stop_pid() { # TERM, and KILL if it is still there after 10 s
  local i
  kill -TERM "$1" 2>/dev/null || true
  for i in $(seq 1 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
}

redis_answers() {
  # The password goes in through the environment, never on a command line.
  [ "$(REDISCLI_AUTH="$(cat "$STATE/redis.password")" redis-cli -h 127.0.0.1 -p "$VLD_REDIS_PORT" ping 2>/dev/null)" = PONG ]
}

# The rate limits' counters, shared by every server process: Redis on loopback with a password,
# run as the service user, keeping nothing on disk (a counter lives a minute).
start_redis() {
  command -v redis-server >/dev/null || die "redis-server is not installed (apt-get install redis-server)"
  mkdir -p "$REDIS_DIR"
  [ "$(id -u)" -eq 0 ] && chown "$SERVICE_USER:" "$REDIS_DIR"
  chmod 700 "$REDIS_DIR"
  if redis_pid >/dev/null && redis_answers; then return 0; fi
  local conf="$REDIS_DIR/redis.conf" i
  (umask 077; cat > "$conf" <<CONF
# Written by backend.sh at every start.
bind 127.0.0.1
port $VLD_REDIS_PORT
protected-mode yes
requirepass $(cat "$STATE/redis.password")
daemonize yes
pidfile $REDIS_PID
dir $REDIS_DIR
logfile $REDIS_DIR/redis.log
save ""
appendonly no
maxmemory 64mb
maxmemory-policy volatile-ttl
CONF
  )
  [ "$(id -u)" -eq 0 ] && chown "$SERVICE_USER:" "$conf"
  as_service redis-server "$conf" || die "Redis did not start (see $REDIS_DIR/redis.log)"
  for i in $(seq 1 100); do redis_answers && return 0; sleep 0.1; done
  die "Redis did not answer on 127.0.0.1:$VLD_REDIS_PORT (see $REDIS_DIR/redis.log)"
}

stop_redis() {
  local pid
  if pid="$(redis_pid)"; then stop_pid "$pid"; fi
  rm -f "$REDIS_PID"
}

# The log holds what callers sent in refused calls: readable by the service user only, in a
# folder of its own where the supervisor can rotate it.
prepare_log() {
  mkdir -p "$LOG_DIR"
  [ -e "$SERVER_LOG" ] || (umask 077; : > "$SERVER_LOG")
  if [ "$(id -u)" -eq 0 ]; then chown "$SERVICE_USER:" "$LOG_DIR" "$SERVER_LOG"; fi
  chmod 700 "$LOG_DIR"
  chmod 600 "$SERVER_LOG"
  # Where earlier versions kept it, readable by all.
  [ -f "$STATE/server.log" ] && chmod 600 "$STATE/server.log"
  return 0
}

answers() {
  node -e '
    fetch(`http://127.0.0.1:${process.env.VLD_BACKEND_PORT}/parse/health`)
      .then((r) => process.exit(r.ok ? 0 : 1), () => process.exit(1));'
}

start_postgres() {
  local bin; bin="$(pg_bin)"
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
      -o "-c listen_addresses=127.0.0.1 -p $VLD_PG_PORT -k $PGRUN $(pg_durability) $(pg_stats)" >/dev/null \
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
  if [ "${VLD_PG_STATS:-0}" = 1 ]; then
    as_pg "$psql" -v ON_ERROR_STOP=1 -q -h "$PGRUN" -p "$VLD_PG_PORT" -d vld -c 'CREATE EXTENSION IF NOT EXISTS pg_stat_statements' >/dev/null
  fi
}

cmd_start() {
  local instances="${VLD_INSTANCES:-1}"
  while [ $# -gt 0 ]; do
    case "$1" in
      --instances) instances="${2:-}"; shift 2 || die "--instances needs a number" ;;
      --instances=*) instances="${1#*=}"; shift ;;
      *) die "unknown option $1" ;;
    esac
  done
  [[ "$instances" =~ ^[1-9][0-9]?$ ]] || die "--instances must be a number from 1 to 32"
  [ "$instances" -le 32 ] || die "--instances must be a number from 1 to 32"
  if server_pid >/dev/null && answers; then
    log "already running on http://127.0.0.1:$VLD_BACKEND_PORT/parse/ ($(cat "$RUN/instances" 2>/dev/null || echo 1) instances)"
    return 0
  fi
  if [ "$instances" -gt 1 ] && ! command -v haproxy >/dev/null; then die "haproxy is not installed (apt-get install haproxy)"; fi
  check_state
  ensure_node_modules
  ensure_service_user
  write_secret master.key
  write_secret db.password
  write_secret media.secret
  write_secret forum-admin.password
  write_secret redis.password
  # The research console's first operator account is made with this password at its first start.
  write_secret console-operator.password
  start_postgres
  start_redis
  prepare_app
  prepare_log
  mkdir -p "$RUN"
  [ "$(id -u)" -eq 0 ] && chown "$SERVICE_USER:" "$RUN"
  chmod 700 "$RUN"
  if ! server_pid >/dev/null; then
    rm -f "$SUPERVISOR_PID" "$RUN"/server-*.pid
    printf '%s\n' "$instances" > "$RUN/instances"
    # setsid -f detaches the supervisor from this shell; it writes its own pid file.
    # The supervisor writes (and rotates) the log itself; what it prints before that goes there too.
    VLD_INSTANCES="$instances" VLD_SUPERVISOR_PID_FILE="$SUPERVISOR_PID" VLD_LOG_FILE="$SERVER_LOG" \
      as_service setsid -f node "$APP/supervisor.js" >>"$SERVER_LOG" 2>&1 < /dev/null
  fi
  local waited=0
  # Our own processes must answer: another server on the same port does not count.
  until server_pid >/dev/null && answers && [ "$(ls "$RUN"/server-*.pid 2>/dev/null | wc -l)" -ge "$instances" ]; do
    if { [ -f "$SUPERVISOR_PID" ] || [ "$waited" -ge 50 ]; } && ! server_pid >/dev/null; then
      tail -n 20 "$SERVER_LOG" >&2 || true
      die "the backend exited (log: $SERVER_LOG)"
    fi
    [ "$waited" -ge $((START_TIMEOUT_S * 5)) ] && die "the backend did not answer within ${START_TIMEOUT_S}s (log: $SERVER_LOG)"
    sleep 0.2
    waited=$((waited + 1))
  done
  log "running on http://127.0.0.1:$VLD_BACKEND_PORT/parse/ ($instances instance(s), state: $STATE)"
  log "research console: http://127.0.0.1:$VLD_BACKEND_PORT/console/ (operator console-operator, password in $STATE/console-operator.password)"
}

cmd_stop() {
  local pid
  if pid="$(server_pid)"; then stop_pid "$pid"; fi
  rm -f "$SUPERVISOR_PID" "$RUN"/server-*.pid
  stop_redis
  if [ -d "$PGDATA" ] && pg_running; then
    as_pg "$(pg_bin)/pg_ctl" -D "$PGDATA" -m fast -w stop >/dev/null || true
  fi
  log "stopped"
}

cmd_status() {
  local ok=0 pid
  if pid="$(server_pid)" && answers; then
    echo "parse-server: running ($(cat "$RUN/instances" 2>/dev/null || echo 1) instance(s), supervisor pid $pid) on http://127.0.0.1:$VLD_BACKEND_PORT/parse/"
  else echo "parse-server: stopped"; ok=1; fi
  if [ -d "$PGDATA" ] && pg_running; then echo "postgresql: running on 127.0.0.1:$VLD_PG_PORT"; else echo "postgresql: stopped"; ok=1; fi
  if redis_pid >/dev/null; then echo "redis: running on 127.0.0.1:$VLD_REDIS_PORT"; else echo "redis: stopped"; ok=1; fi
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

cmd_media() {
  answers || die "the backend is not running: run backend.sh start first"
  (cd "$HERE" && node tools/admin.js media "$@")
}

cmd_screenshot() {
  answers || die "the backend is not running: run backend.sh start first"
  # A relative FILE is the caller's, not the backend folder's.
  if [ "${1:-}" = replace ] && [ $# -eq 4 ] && [ "${4#/}" = "$4" ]; then set -- "$1" "$2" "$3" "$PWD/$4"; fi
  (cd "$HERE" && node tools/admin.js screenshot "$@")
}

cmd_test() {
  local started=0 rc=0
  if ! { server_pid >/dev/null && answers; }; then
    # The suites run against several server processes behind the load balancer.
    cmd_start --instances "${VLD_TEST_INSTANCES:-2}"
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
  start) shift; cmd_start "$@" ;;
  stop) cmd_stop ;;
  status) cmd_status ;;
  seed) shift; cmd_seed "$@" ;;
  report) shift; cmd_report "$@" ;;
  media) shift; cmd_media "$@" ;;
  screenshot) shift; cmd_screenshot "$@" ;;
  test) cmd_test ;;
  *) echo "usage: backend.sh start [--instances N]|stop|status|seed [--tasks LIST] [--review TYPE]|report [productKey]|media NAME|screenshot reject PRODUCT VIEWID|screenshot replace PRODUCT VIEWID FILE|test" >&2; exit 2 ;;
esac
