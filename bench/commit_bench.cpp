// What a commit costs on a user database of the embedded server: a one-row
// INSERT committed on its own, and a 1,000-row batch (one INSERT ... VALUES
// in a transaction) committed at once. Every commit is on the disk when it
// returns, the journal's removal flushed with its folder, so these are
// mostly flush times: run it on the disk the data lives on.
//
//   cmake -S . -B build -DZQ_BUILD_BENCH=ON && cmake --build build --target commit_bench
//   ZQ_BENCH_DIR=/path/on/that/disk ./build/bench/commit_bench

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "embedded_bench.h"
#include "standins/sqlserver/engine.h"


namespace {

struct Fixture {
  QTemporaryDir dir{qEnvironmentVariableIsEmpty("ZQ_BENCH_DIR")
                        ? QDir::tempPath() + QStringLiteral("/zq-commit-XXXXXX")
                        : qEnvironmentVariable("ZQ_BENCH_DIR") + QStringLiteral("/zq-commit-XXXXXX")};
  EmbeddedBench embedded = openEmbeddedBench(
      dir.filePath(QStringLiteral("instance")),
      QStringLiteral("CREATE TABLE E (ID int NOT NULL, IMPORTE decimal(18,4) NULL, TEXTO nvarchar(40) NULL)"), "commit_bench");
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_CommitOneRow(benchmark::State& state) {
  Fixture& f = fixture();
  const QString sql = QStringLiteral("INSERT INTO E VALUES (1, 2.5, N'uno')");
  for (auto _ : state)
    if (!f.embedded.session->execute(sql).ok()) state.SkipWithError("INSERT failed");
}

void BM_CommitThousandRows(benchmark::State& state) {
  Fixture& f = fixture();
  QString sql = QStringLiteral("BEGIN TRAN\nINSERT INTO E VALUES ");
  for (int i = 0; i < 1000; ++i) sql += QStringLiteral("%1(%2, %3.25, N'texto %2')").arg(i ? ", " : "").arg(i).arg(i % 97);
  sql += QStringLiteral("\nCOMMIT");
  for (auto _ : state)
    if (!f.embedded.session->execute(sql).ok()) state.SkipWithError("batch failed");
}

}  // namespace

BENCHMARK(BM_CommitOneRow)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_CommitThousandRows)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
