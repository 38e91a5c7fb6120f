#pragma once
// Fills table T (ID int PRIMARY KEY, TEXTO varchar) of an embedded database
// file straight through SQLite until the file reaches `bytes`: rows of about
// 1,000 characters of words and numbers, which compress about as business
// data does. The same seed gives the same rows, so runs compare. Returns the
// number of rows written (a multiple of 10,000).

#include <sqlite3.h>

#include <QByteArray>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

#include <cstdlib>

inline qint64 fillBusinessRows(const QString& dataFile, qint64 bytes) {
  sqlite3* db = nullptr;
  if (sqlite3_open(dataFile.toUtf8().constData(), &db) != SQLITE_OK) std::abort();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO T VALUES (?1, ?2)", -1, &ins, nullptr) != SQLITE_OK) std::abort();
  QRandomGenerator gen(7);
  QByteArray row;
  const char* words[] = {"CLIENTE ", "FACTURA ", "IMPORTE ", "SUCURSAL ", "ARTICULO ", "DEPOSITO ", "ALTA ", "BAJA "};
  qint64 rows = 0;
  for (qint64 id = 1; QFileInfo(dataFile).size() < bytes || id % 10000 != 0; ++id) {
    row.clear();
    while (row.size() < 1000) {
      row += words[gen.bounded(8)];
      row += QByteArray::number(gen.bounded(100000));
      row += ' ';
    }
    sqlite3_bind_int64(ins, 1, id);
    sqlite3_bind_text(ins, 2, row.constData(), int(row.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins);
    rows = id;
    if (id % 100000 == 0) sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(ins);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  sqlite3_close(db);
  return rows;
}
