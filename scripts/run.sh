#!/usr/bin/env bash
# Installs what is needed, builds, prepares a private demo installation on the
# embedded SQL Server and runs the program on it, unattended, as a scheduled
# backup would start it: the additional parameter "1" (or "|COMPLETO" for a
# forced full backup) is what makes a run unattended.
#
#   scripts/run.sh                 session "@Server=LOCALHOST;" "@DbName=DEMO;"
#                                  "@Usuario=DEMO;" "@ParametroAdicional=1;" "kest@"
#   scripts/run.sh <arguments...>  the program gets these arguments instead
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
ZQ_BUILD_DIR="$BUILD_DIR" ./scripts/build.sh -DZQ_BUILD_TESTS=OFF
PROGRAM="$PWD/$BUILD_DIR/src/app/ZQ_BACKUP"
SQLCMD="$PWD/$BUILD_DIR/src/standins/tools/zqsqlcmd"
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

# The program's private temporary folder (its error log QXERR.LOG), made
# here so that the folder named below is the one the program uses.
TEMP_USED="$ZQ_TEMP_DIR/zq-backup-$(id -u)"
mkdir -p -m 700 "$TEMP_USED"
{ [ -d "$TEMP_USED" ] && [ ! -L "$TEMP_USED" ] && [ -O "$TEMP_USED" ]; } ||
  fail "$TEMP_USED is not a private folder of this user; remove it and run again"
chmod 700 "$TEMP_USED"

echo "Demo installation: $DEMO"
echo "Temporary folder (error log QXERR.LOG): $TEMP_USED"

ZQ_SQLSERVER_SA_PASSWORD=$(cat "$SA_FILE") \
  "$PWD/scripts/sample/provision.sh" "$SQLCMD" "$CREDENCIAL" "$DEMO/logs"

if [ "$#" -eq 0 ]; then
  set -- "@Server=$SERVER;" "@DbName=DEMO;" "@Usuario=DEMO;" "@ParametroAdicional=1;" "kest@"
fi

# Without a display the program runs unattended on Qt's offscreen platform.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
echo "Running: ZQ_BACKUP $*"
set +e
"$PROGRAM" "$@"
code=$?
set -e

errlog="$TEMP_USED/QXERR.LOG"
case $code in
  0) echo "ZQ_BACKUP ended normally (exit code 0)." ;;
  1) echo "ZQ_BACKUP could not start a session (exit code 1): no connection, login refused or start-up error."
     if [ -s "$errlog" ]; then
       echo "Last lines of $errlog:"
       # The log is Windows-1252 with CR LF line ends.
       tail -n 5 "$errlog" | iconv -f WINDOWS-1252 -t UTF-8 | tr -d '\r'
     fi ;;
  2) echo "ZQ_BACKUP did not run: another copy is running (exit code 2)." ;;
  3) echo "ZQ_BACKUP logged in (exit code 3); the console that runs the backup is not part of this build yet." ;;
  *) echo "ZQ_BACKUP ended with exit code $code." ;;
esac
exit "$code"
