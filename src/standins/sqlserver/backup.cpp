// BACKUP DATABASE and RESTORE DATABASE.
//
// The statements are parsed in full (parser.cpp: the database, the DISK
// targets, the WITH options and the MOVE pairs land in the Stmt). Taking and
// restoring backups is a later step of the engine: until then each statement
// checks what it names and fails the way SQL Server fails a backup it cannot
// take (error 3013, statement-level, so @@ERROR carries it and a script goes
// on to record the failure).
#include "standins/sqlserver/internal.h"

namespace sqlsrv::detail {

namespace {

QString databaseNamed(SessionImpl* s, const StmtP& st) {
  QString name = st->target.value(0);
  if (name.startsWith(u'@')) name = valueText(s->variable(name) ? s->variable(name)->value : QVariant());
  return name;
}

}  // namespace

void SessionImpl::doBackup(const StmtP& s) {
  const QString name = databaseNamed(this, s);
  DatabaseInfo info;
  if (!instance_->findDatabase(name, &info)) throw makeError(911, serverMessage(911, language_, {name}));
  for (const ExprP& d : s->disks) scalar(d);  // the targets must evaluate
  throw makeError(3013, QStringLiteral("BACKUP %1 is terminating abnormally: backups are not available yet in the embedded server.")
                            .arg(s->words.value(0)));
}

void SessionImpl::doRestore(const StmtP& s) {
  for (const ExprP& d : s->disks) scalar(d);
  throw makeError(3013, QStringLiteral("RESTORE %1 is terminating abnormally: restores are not available yet in the embedded server.")
                            .arg(s->words.value(0)));
}

QString msdbSetupScript() {
  return QStringLiteral(
      "CREATE TABLE syscategories (category_id int NOT NULL PRIMARY KEY, category_class int NOT NULL, "
      "category_type tinyint NOT NULL, name sysname NOT NULL)\n"
      "INSERT INTO syscategories VALUES (0, 1, 1, N'[Uncategorized (Local)]')\n"
      "INSERT INTO syscategories VALUES (1, 1, 2, N'[Uncategorized (Multi-Server)]')\n"
      "INSERT INTO syscategories VALUES (2, 2, 3, N'[Uncategorized]')\n"
      "INSERT INTO syscategories VALUES (3, 1, 1, N'Database Maintenance')\n"
      "INSERT INTO syscategories VALUES (98, 2, 3, N'Replication')\n"
      "INSERT INTO syscategories VALUES (99, 3, 3, N'[Uncategorized]')\n"
      "CREATE TABLE sysjobs (job_id binary(16) NOT NULL PRIMARY KEY, originating_server_id int NOT NULL DEFAULT 0, "
      "name sysname NOT NULL UNIQUE, enabled tinyint NOT NULL, description nvarchar(512) NULL, start_step_id int NOT NULL, "
      "category_id int NOT NULL, owner_login_name sysname NULL, notify_level_eventlog int NOT NULL, "
      "notify_level_email int NOT NULL, notify_level_netsend int NOT NULL, notify_level_page int NOT NULL, "
      "delete_level int NOT NULL, date_created datetime NOT NULL, date_modified datetime NOT NULL, version_number int NOT NULL)\n"
      "CREATE TABLE sysjobsteps (job_id binary(16) NOT NULL, step_id int NOT NULL, step_name sysname NOT NULL, "
      "subsystem nvarchar(40) NOT NULL, command nvarchar(max) NULL, flags int NOT NULL, additional_parameters nvarchar(max) NULL, "
      "cmdexec_success_code int NOT NULL, on_success_action tinyint NOT NULL, on_success_step_id int NOT NULL, "
      "on_fail_action tinyint NOT NULL, on_fail_step_id int NOT NULL, server sysname NULL, database_name sysname NULL, "
      "database_user_name sysname NULL, retry_attempts int NOT NULL, retry_interval int NOT NULL, os_run_priority int NOT NULL, "
      "output_file_name nvarchar(200) NULL, last_run_outcome int NOT NULL DEFAULT 0, PRIMARY KEY (job_id, step_id))\n"
      "CREATE TABLE sysschedules (schedule_id int IDENTITY(1,1) PRIMARY KEY, name sysname NOT NULL, enabled int NOT NULL, "
      "freq_type int NOT NULL, freq_interval int NOT NULL, freq_subday_type int NOT NULL, freq_subday_interval int NOT NULL, "
      "freq_relative_interval int NOT NULL, freq_recurrence_factor int NOT NULL, active_start_date int NOT NULL, "
      "active_end_date int NOT NULL, active_start_time int NOT NULL, active_end_time int NOT NULL, "
      "date_created datetime NOT NULL, date_modified datetime NOT NULL)\n"
      "CREATE TABLE sysjobschedules (schedule_id int NOT NULL, job_id binary(16) NOT NULL, next_run_date int NOT NULL DEFAULT 0, "
      "next_run_time int NOT NULL DEFAULT 0, PRIMARY KEY (schedule_id, job_id))\n"
      "CREATE TABLE sysjobservers (job_id binary(16) NOT NULL, server_id int NOT NULL, last_run_outcome tinyint NOT NULL DEFAULT 5, "
      "PRIMARY KEY (job_id, server_id))\n");
}

}  // namespace sqlsrv::detail
