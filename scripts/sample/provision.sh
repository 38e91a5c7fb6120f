#!/usr/bin/env bash
# Makes the sample installation's databases ready on the embedded SQL Server:
# for each one its login (named after the database) with a fresh random
# password, the database from its script here when it is missing, and the
# password stored encoded in the installation settings (ZQ_BACKUP.ini in the
# program folder), where the session start reads it. Safe to run again: an
# existing database is kept, only its login's password is renewed.
#
#   provision.sh <zqsqlcmd> <zqcredencial> <log folder>
#
# The environment names the installation: ZQ_SQLSERVER_DIR and
# ZQ_SQLSERVER_SA_PASSWORD (the server and its administrator), ZQ_PROGRAM_DIR
# and ZQ_KEY_FILE (where and with which key the passwords are stored).
# Passwords go to the tools through their standard input, never on a command
# line, and are never printed.
set -euo pipefail
[ "$#" -eq 3 ] || { echo "usage: provision.sh <zqsqlcmd> <zqcredencial> <log folder>" >&2; exit 1; }
SQLCMD=$1
CREDENCIAL=$2
LOGS=$3
SAMPLE=$(cd "$(dirname "$0")" && pwd)
SERVER=LOCALHOST
: "${ZQ_SQLSERVER_SA_PASSWORD:?the server administrator password is needed}"
: "${ZQ_PROGRAM_DIR:?the program folder is needed}"
unset SQLCMDPASSWORD
umask 077
mkdir -p "$LOGS"

fail() {
  echo "provision: $*" >&2
  exit 1
}

# A fresh random password (hex, 192 bits).
new_password() { od -An -tx1 -N24 /dev/urandom | tr -d ' \n'; }

# Whether a database exists: prints EXISTE or FALTA.
database_state() {
  local out
  out=$("$SQLCMD" -S "$SERVER" -E -b -Q \
    "SELECT CASE WHEN DB_ID('$1') IS NULL THEN 'FALTA' ELSE 'EXISTE' END AS ESTADO") ||
    fail "the embedded server cannot be queried: $out"
  if grep -qx 'EXISTE *' <<<"$out"; then echo EXISTE
  elif grep -qx 'FALTA *' <<<"$out"; then echo FALTA
  else fail "unexpected answer of the embedded server: $out"
  fi
}

# provision <database> <scripts...>: the scripts run in one session, in order.
provision() {
  local base=$1 password state log="$LOGS/$1.log"
  shift
  local scripts="" script
  for script in "$@"; do scripts="${scripts:+$scripts,}$SAMPLE/$script"; done
  password=$(new_password)
  printf "IF NOT EXISTS (SELECT 1 FROM master.dbo.syslogins WHERE name = '%s')\n  EXEC sp_addlogin '%s', '%s'\nELSE\n  EXEC sp_password NULL, '%s', '%s'\n" \
    "$base" "$base" "$password" "$password" "$base" |
    "$SQLCMD" -S "$SERVER" -E -b -o "$LOGS/$base-login.log" ||
    fail "the login $base could not be set up; see $LOGS/$base-login.log"
  state=$(database_state "$base")
  if [ "$state" = FALTA ]; then
    if ! "$SQLCMD" -S "$SERVER" -E -b -i "$scripts" -o "$log"; then
      # Leave nothing half made: the next run makes this database again.
      "$SQLCMD" -S "$SERVER" -E -Q "IF DB_ID('$base') IS NOT NULL DROP DATABASE $base" >/dev/null || true
      cat "$log" >&2
      fail "the sample database $base could not be created (log above, also in $log)"
    fi
    echo "  database $base: created from scripts/sample/$1"
  else
    echo "  database $base: already there"
  fi
  printf '%s\n' "$password" | env -u ZQ_SQLSERVER_SA_PASSWORD "$CREDENCIAL" "$SERVER" "$base" ||
    fail "the credential of $base could not be stored"
}

# apply <database> <script>: a script that is safe to run again, run on every
# provision (so a demo made before it existed gets it too).
apply() {
  "$SQLCMD" -S "$SERVER" -E -b -d "$1" -i "$SAMPLE/$2" -o "$LOGS/$1-$2.log" ||
    fail "scripts/sample/$2 failed on $1; see $LOGS/$1-$2.log"
}

# The statistics database keeps its default name (the installation setting
# "Instalacion/BaseEstadisticas" is not set).
provision QX_ESTADISTICAS estadisticas.sql tablas_estadisticas.sql
provision DEMO demo.sql tablas_aplicacion.sql demo_filas.sql
# The task runner's tables, and the demo user may enable automatic tasks
# (the console's "Tarea Programada" under the program's standard name).
apply DEMO tareas_automaticas.sql
# The backup batch runs as the backed-up database's login and also tidies
# the statistics database (recovery model, log shrink): the demo login gets
# a user there, in its owners' role. Done on every provision, so a demo made
# before gets it too; a user that is there already (15023) is kept.
out=$("$SQLCMD" -S "$SERVER" -E -d QX_ESTADISTICAS -Q "EXEC sp_grantdbaccess 'DEMO'" 2>&1) || true
printf '%s\n' "$out" > "$LOGS/QX_ESTADISTICAS-DEMO.log"
grep -q "^Msg 15023," <<<"$out" || grep -q "^Granted database access to 'DEMO'" <<<"$out" ||
  fail "the demo login could not be given a user in QX_ESTADISTICAS; see $LOGS/QX_ESTADISTICAS-DEMO.log"
"$SQLCMD" -S "$SERVER" -E -b -d QX_ESTADISTICAS -Q "EXEC sp_addrolemember 'db_owner', 'DEMO'" \
  >> "$LOGS/QX_ESTADISTICAS-DEMO.log" || fail "the demo login could not own QX_ESTADISTICAS; see $LOGS/QX_ESTADISTICAS-DEMO.log"
"$SQLCMD" -S "$SERVER" -E -b -d DEMO -Q "UPDATE TA_USUARIOS SET Administrador = 1 WHERE NOMBRE = 'DEMO'" \
  -o "$LOGS/DEMO-administrador.log" || fail "the demo user could not be made an administrator"
echo "  credentials stored (encoded) in $ZQ_PROGRAM_DIR/ZQ_BACKUP.ini"
