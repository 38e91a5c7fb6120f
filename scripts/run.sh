#!/usr/bin/env bash
# Installs what is needed, builds, prepares a private demo installation on the
# embedded SQL Server and runs the program on it, unattended, as a scheduled
# backup would start it: the additional parameter "1" (or "|COMPLETO" for a
# forced full backup) is what makes a run unattended.
#
#   scripts/run.sh                 the main job on the demo installation: two
#                                  unattended runs on DEMO (on a fresh demo
#                                  area a full, then a differential backup),
#                                  packed, copied to a cloud folder, uploaded
#                                  and reported to loopback peers; prints
#                                  what each made and where it all is
#   scripts/run.sh <arguments...>  one run of the program with these arguments
#
# The demo area (ZQ_DEMO_DIR, default ~/.local/share/zq-backup-demo) holds the
# program folder (program/, with the installation settings ZQ_BACKUP.ini), the
# embedded server (sqlserver/), the key that encodes stored passwords, the
# temporary folder (temp/, with the error log QXERR.LOG) and the logs of the
# set-up (logs/). It is made once and kept; running again reuses it. The
# server's administrator password is generated once into a file only the user
# can read; the sample databases' login passwords are generated afresh on
# every run and stored only encoded. No password is ever printed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# A build folder of its own (no tests): a run never leaves scripts/test.sh's
# test programs in build/ out of date.
BUILD_DIR=${ZQ_RUN_BUILD_DIR:-build-run}
# Only the program, its tools, the stand-ins it starts and the demo's peer.
ZQ_BUILD_DIR="$BUILD_DIR" ZQ_BUILD_TARGETS="ZQ_BACKUP zqsqlcmd zqcredencial zqcmd zqrar zqschtasks zqordovan zq_http_fixture" \
  ./scripts/build.sh -DZQ_BUILD_TESTS=OFF
PROGRAM="$PWD/$BUILD_DIR/src/app/ZQ_BACKUP"
TOOLS="$PWD/$BUILD_DIR/src/standins/tools"
SQLCMD="$TOOLS/zqsqlcmd"
CREDENCIAL="$PWD/$BUILD_DIR/src/session/tools/zqcredencial"
SERVER=LOCALHOST

umask 077
DEMO=${ZQ_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/zq-backup-demo}
mkdir -p "$DEMO" "$DEMO/program" "$DEMO/temp"
chmod 700 "$DEMO"

fail() {
  echo "run: $*" >&2
  exit 1
}

SA_FILE="$DEMO/sa-password"
if [ ! -s "$SA_FILE" ]; then
  [ -e "$DEMO/sqlserver/master.mdf" ] &&
    fail "the embedded server in $DEMO/sqlserver exists but its administrator password file is gone; remove $DEMO to start over"
  od -An -tx1 -N24 /dev/urandom | tr -d ' \n' > "$SA_FILE.tmp"
  mv "$SA_FILE.tmp" "$SA_FILE"
fi
chmod 600 "$SA_FILE"

export ZQ_PROGRAM_DIR="$DEMO/program"
export ZQ_SQLSERVER_DIR="$DEMO/sqlserver"
export ZQ_KEY_FILE="$DEMO/clave.key"
export ZQ_TEMP_DIR="$DEMO/temp"
# The server's administrator password goes to the set-up steps only, never
# to the program or the credential tool.
unset SQLCMDPASSWORD ZQ_SQLSERVER_SA_PASSWORD

# The program's private temporary folder (where its error log QXERR.LOG is
# written when something goes wrong), made here so that the folder named
# below is the one the program uses.
TEMP_USED="$ZQ_TEMP_DIR/zq-backup-$(id -u)"
mkdir -p -m 700 "$TEMP_USED"
{ [ -d "$TEMP_USED" ] && [ ! -L "$TEMP_USED" ] && [ -O "$TEMP_USED" ]; } ||
  fail "$TEMP_USED is not a private folder of this user; remove it and run again"
chmod 700 "$TEMP_USED"

echo "Demo installation: $DEMO"
echo "Temporary folder (its error log QXERR.LOG, when one is written): $TEMP_USED"

ZQ_SQLSERVER_SA_PASSWORD=$(cat "$SA_FILE") \
  "$PWD/scripts/sample/provision.sh" "$SQLCMD" "$CREDENCIAL" "$DEMO/logs"

# The companion programs the run and the console use.
export ZQ_CMD="$TOOLS/zqcmd" ZQ_RAR="$TOOLS/zqrar" ZQ_SQLCMD="$TOOLS/zqsqlcmd" ZQ_SCHTASKS="$TOOLS/zqschtasks" \
  ZQ_ORDOVAN="$PWD/$BUILD_DIR/src/app/zqordovan"
# The installation in its own settings: a daily run that the console
# schedules starts with an empty environment and finds everything through
# the program folder (which the scheduled task names). The program itself
# goes into the program folder too, where the task's command looks for it.
setting() { printf '%s\n' "$2" | "$CREDENCIAL" --ajuste "$1" --claro >/dev/null || fail "the setting $1 could not be written"; }
setting Instalacion/ArchivoClave "$ZQ_KEY_FILE"
setting Instalacion/CarpetaTemporal "$ZQ_TEMP_DIR"
setting Servidor/CarpetaEmbebido "$ZQ_SQLSERVER_DIR"
setting Programas/Interprete "$ZQ_CMD"
setting Programas/ClienteSQL "$ZQ_SQLCMD"
setting Programador/Ejecutor "$ZQ_SCHTASKS"
setting Programador/EjecutorTareas "$ZQ_ORDOVAN"
ln -sf "$PROGRAM" "$DEMO/program/ZQ_BACKUP"

# Without a display the program runs unattended on Qt's offscreen platform.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi

# What an exit code of ZQ_BACKUP means.
explain() {
  local code=$1 errlog="$TEMP_USED/QXERR.LOG"
  case $code in
    0) echo "ZQ_BACKUP ended normally (exit code 0)." ;;
    1) echo "ZQ_BACKUP could not start a session (exit code 1): no connection, login refused or start-up error."
       if [ -s "$errlog" ]; then
         echo "Last lines of $errlog:"
         # The log is Windows-1252 with CR LF line ends.
         tail -n 5 "$errlog" | iconv -f WINDOWS-1252 -t UTF-8 | tr -d '\r'
       fi ;;
    2) echo "ZQ_BACKUP did not run: another copy is running (exit code 2)." ;;
    4) echo "ZQ_BACKUP ran the backup, and some database did not end \"OK\" (exit code 4)." ;;
    *) echo "ZQ_BACKUP ended with exit code $code." ;;
  esac
}

# With arguments: one run of the program with them, nothing else.
if [ "$#" -gt 0 ]; then
  echo "Running: ZQ_BACKUP $*"
  set +e
  "$PROGRAM" "$@"
  code=$?
  set -e
  explain "$code"
  exit "$code"
fi

# ---- The main job on the demo installation --------------------------------
# The backup console's unattended run on the sample database DEMO, twice:
# each backup (on a fresh demo area a full one, then a differential) packed,
# copied to a cloud folder of the demo area, uploaded to the loopback file
# service and reported to its status service. The peers are the test fixtures:
# zq_http_fixture (file service + status service) on a free loopback port,
# stopped when this script ends. No FTP server is started: the FTP fallback
# always speaks to port 21 (its job string fixes the port), and the upload
# to the file service is what the demo shows.
HTTP_FIXTURE="$PWD/$BUILD_DIR/tests/fixtures/http/zq_http_fixture"
BACKUPS="$DEMO/backups"
NUBE="$DEMO/nube"
SERVICIO="$DEMO/servicio"
mkdir -p "$BACKUPS" "$NUBE" "$SERVICIO" "$DEMO/logs"
# The backup folder is the account's alone (the run would tighten it).
chmod 700 "$BACKUPS"
# The run takes the archiver only from the program folder ("Rar.exe").
cp "$TOOLS/zqrar" "$DEMO/program/Rar.exe"

PIDS=()
stop_peers() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap stop_peers EXIT

# start_peer <name> <command...>: starts it, waits for "LISTENING <port>",
# sets PORT.
start_peer() {
  local name=$1 out="$DEMO/logs/$1.out"
  shift
  "$@" < "${PEER_INPUT:-/dev/null}" > "$out" 2> "$DEMO/logs/$name.err" &
  PIDS+=("$!")
  for _ in $(seq 1 100); do
    PORT=$(sed -n 's/^LISTENING \([0-9]*\).*/\1/p' "$out" | head -n 1)
    [ -n "$PORT" ] && return 0
    sleep 0.1
  done
  fail "the $name peer did not start; see $DEMO/logs/$name.err"
}

SERVICE_USER=demo
SERVICE_PASSWORD=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
API_KEY=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
# The peer's password and key go on its standard input, never on its command
# line (every account can read that in the process list).
SECRETS="$DEMO/logs/servicio.secretos"
(umask 077 && printf '%s\n%s\n' "$SERVICE_PASSWORD" "$API_KEY" > "$SECRETS")
PEER_INPUT="$SECRETS" start_peer servicio "$HTTP_FIXTURE" --port 0 --storage "$SERVICIO" --log "$DEMO/logs/servicio.log" \
  --user "$SERVICE_USER" --secrets-stdin
rm -f "$SECRETS"
HTTP_PORT=$PORT
echo "Peer: file and status service http://127.0.0.1:$HTTP_PORT"

# The delivery credentials are installation settings, stored encoded.
printf '%s\n' "$SERVICE_USER" | "$CREDENCIAL" --ajuste Entrega/UsuarioPorDefecto --claro
printf '%s\n' "$SERVICE_PASSWORD" | "$CREDENCIAL" --ajuste Entrega/PasswordPorDefecto
printf '%s\n' "$API_KEY" | "$CREDENCIAL" --ajuste Entrega/ApiKeyCore

# The console's settings: this computer's backup folder, the cloud folder,
# packing, the peers' addresses and DEMO ticked in the list. Writing them is
# a set-up step: it alone gets the server's administrator password.
PC=$(hostname -s | tr '[:lower:]' '[:upper:]')
sql_quote() { printf "%s" "$1" | sed "s/'/''/g"; }
set_row() {  # set_row <database> <key> <value> [auxiliary value]
  local key value aux
  key=$(sql_quote "$2"); value=$(sql_quote "$3"); aux=$(sql_quote "${4:-}")
  printf "DELETE FROM TA_CONFIGURACION WHERE CLAVE = '%s'\nINSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES ('%s', 'DATOS', '%s', '%s', 0)\n" \
    "$key" "$key" "$value" "$aux" |
    ZQ_SQLSERVER_SA_PASSWORD=$(cat "$SA_FILE") "$SQLCMD" -S "$SERVER" -E -b -d "$1" -o "$DEMO/logs/ajustes.log" ||
    fail "the setting $2 could not be written; see $DEMO/logs/ajustes.log"
}
set_row DEMO "${PC}_DESTINO_BCK" "$BACKUPS"
set_row QX_ESTADISTICAS DirectorioGDrive "$NUBE"
set_row QX_ESTADISTICAS gDrive_Todos SI
set_row QX_ESTADISTICAS ComprimeOriginalBck SI
set_row QX_ESTADISTICAS BackupFTP SI
set_row QX_ESTADISTICAS KESTARCHIVOS_URL "http://127.0.0.1:$HTTP_PORT"
set_row QX_ESTADISTICAS KESTCORE_URL "http://127.0.0.1:$HTTP_PORT"
set_row QX_ESTADISTICAS FTP_CODIGOCTA DEMO
set_row QX_ESTADISTICAS BCK_BASES_DEMO "Si - DEMO" "Ser: $SERVER Base: DEMO Con:  Alias: "

# run_backup <label>: one unattended run; says what kind of backup it made
# (the program decides: the first on a fresh demo area is a full one, later
# ones differentials, except on Sundays, a week after the last full or while
# a full has not left the server, which are full ones) and adds its archive
# to MADE.
MADE=()
run_backup() {
  echo
  echo "== $1: ZQ_BACKUP @Server=$SERVER; @DbName=DEMO; @Usuario=DEMO; @ParametroAdicional=1; kest@"
  local before="$DEMO/logs/.before-run"
  touch "$before"
  set +e
  "$PROGRAM" "@Server=$SERVER;" "@DbName=DEMO;" "@Usuario=DEMO;" "@ParametroAdicional=1;" "kest@"
  local code=$?
  set -e
  explain "$code"
  [ "$code" -eq 0 ] || exit "$code"
  local made
  made=$(find "$BACKUPS/DEMO" -maxdepth 1 -type f -iname '*.rar' ! -iname 'SISTEMA*' -newer "$before" -printf '%f\n' |
    sort | head -n 1)
  case "$made" in
    "") fail "the run ended normally but left no new backup archive in $BACKUPS/DEMO" ;;
    *COMPLETO*) echo "It made a full backup: $made" ;;
    *) echo "It made a differential backup: $made" ;;
  esac
  MADE+=("$made")
}

run_backup "First run"
run_backup "Second run"

echo
echo "Where everything is:"
echo "  backup folder:   $BACKUPS/DEMO"
find "$BACKUPS/DEMO" -maxdepth 1 -type f \( -iname '*.rar' -o -iname '*.bak' \) -printf '    %f  %s bytes\n' | sort
echo "  cloud folder:    $NUBE"
find "$NUBE" -type f -printf '    %P  %s bytes\n' | sort
echo "  uploaded to the file service ($SERVICIO):"
find "$SERVICIO" -type f -printf '    %P  %s bytes\n' | sort
echo "  status reports:  $(grep -c '^== POST /api/vb6/backup-status' "$DEMO/logs/servicio.log" || true) in $DEMO/logs/servicio.log"
if [ -s "$TEMP_USED/QXERR.LOG" ]; then
  echo "  error log:       $TEMP_USED/QXERR.LOG"
else
  echo "  error log:       none written (it would be $TEMP_USED/QXERR.LOG)"
fi
[ -n "$(find "$BACKUPS/DEMO" -iname '*COMPLETO*' | head -n 1)" ] || fail "there is no full backup in $BACKUPS/DEMO"
for made in "${MADE[@]}"; do
  [ -n "$(find "$NUBE" -iname "$made" | head -n 1)" ] || fail "$made was not copied to the cloud folder"
  [ -n "$(find "$SERVICIO" -type f -iname "$made" | head -n 1)" ] || fail "$made was not uploaded to the file service"
done
reports=$(grep -c '^== POST /api/vb6/backup-status' "$DEMO/logs/servicio.log" || true)
[ "$reports" -ge 2 ] || fail "the status service received $reports reports, not one per run"
echo "Both runs made a backup, and each was copied to the cloud folder, uploaded and reported."
exit 0
