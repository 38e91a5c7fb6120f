// CopiarArchivo against the system's cp on the same disk.
//
// ZQ_COPIAR_BENCH_MB sets the file size in MiB (default 2048); the files go
// to ZQ_COPIAR_BENCH_DIR (default: the current folder, so the run measures
// the disk the benchmark is started on). Compare the bytes_per_second of the
// two benchmarks; the goal is CopiarArchivo at 0.9 of cp or better.

#include "session/fileutil.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cstdlib>

namespace {

qint64 tamano() {
  const QByteArray mb = qgetenv("ZQ_COPIAR_BENCH_MB");
  const qint64 n = mb.isEmpty() ? 2048 : mb.toLongLong();
  return (n > 0 ? n : 2048) * 1024 * 1024;
}

QString carpeta() {
  const QString d = qEnvironmentVariable("ZQ_COPIAR_BENCH_DIR");
  return d.isEmpty() ? QDir::currentPath() : d;
}

QString origen() {
  static const QString ruta = [] {
    const QString p = carpeta() + "/copiar_bench_origen.bin";
    QFile f(p);
    if (f.size() != tamano() && f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      QByteArray bloque(8 * 1024 * 1024, Qt::Uninitialized);
      for (qsizetype i = 0; i < bloque.size(); ++i) bloque[i] = static_cast<char>((i * 2654435761u) >> 13);
      for (qint64 escrito = 0; escrito < tamano(); escrito += bloque.size())
        f.write(bloque.constData(), std::min<qint64>(bloque.size(), tamano() - escrito));
    }
    return p;
  }();
  return ruta;
}

void BM_CopiarArchivo(benchmark::State& state) {
  const QString o = origen(), d = carpeta() + "/copiar_bench_destino.bin";
  for (auto _ : state) {
    if (!session::CopiarArchivo(o, d)) state.SkipWithError("CopiarArchivo failed");
  }
  state.SetBytesProcessed(state.iterations() * tamano());
  QFile::remove(d);
}

void BM_cp(benchmark::State& state) {
  const QString o = origen(), d = carpeta() + "/copiar_bench_destino_cp.bin";
  for (auto _ : state) {
    if (QProcess::execute("cp", {o, d}) != 0) state.SkipWithError("cp failed");
  }
  state.SetBytesProcessed(state.iterations() * tamano());
  QFile::remove(d);
}

BENCHMARK(BM_cp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopiarArchivo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
