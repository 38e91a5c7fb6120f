#pragma once
// A benchmark's own embedded server: an instance in a folder of its own with
// database BENCH made and a session of "sa" using it, or the program ends
// saying what failed.

#include "standins/sqlserver/engine.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <memory>

struct EmbeddedBench {
  std::shared_ptr<sqlsrv::Instance> instance;
  std::unique_ptr<sqlsrv::Session> session;
};

// `tables`: the T-SQL that makes the benchmark's tables in BENCH.
inline EmbeddedBench openEmbeddedBench(const QString& folder, const QString& tables, const char* program) {
  EmbeddedBench b;
  sqlsrv::InstanceSettings st;
  st.folder = folder;
  st.saPassword = QStringLiteral("bench-sa");
  b.instance = sqlsrv::Instance::open(st);
  sqlsrv::Error err;
  if (b.instance) b.session = b.instance->connect(QStringLiteral("sa"), st.saPassword, QString(), &err);
  if (!b.session || !b.session->execute(QStringLiteral("CREATE DATABASE BENCH")).ok() ||
      !b.session->execute(QStringLiteral("USE BENCH\n") + tables).ok()) {
    std::fprintf(stderr, "%s: the benchmark's database cannot be made\n", program);
    std::exit(1);
  }
  return b;
}
