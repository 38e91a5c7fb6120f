#pragma once
// Parser of T-SQL batches into statements (ast.h). The whole batch is parsed
// before anything runs, as SQL Server compiles a batch first: a syntax error
// means that no statement of the batch runs.

#include "standins/sqlserver/ast.h"

namespace sqlsrv::detail {

struct ParseOutcome {
  QList<StmtP> statements;
  bool ok = true;
  int errorNumber = 102;
  QString error;
  int line = 1;
};

ParseOutcome parseBatch(const QString& text);

// Parses a type text such as "varchar(50)" (used for stored column types).
TypeSpec parseTypeText(const QString& text);

// True for the words that can never be an alias or a bare name.
bool isReservedWord(const QString& word);

}  // namespace sqlsrv::detail
