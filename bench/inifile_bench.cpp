// Reading one value of the suite's INI file, as the program does many times
// at start-up (one read of the file per call). Goal: well under 1 ms per
// lookup in a file of 200 sections of 10 keys (about 40 KB), with the key in
// the last section.
#include "platform/inifile.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray sampleIni(int sections, int keys) {
  QByteArray out;
  for (int s = 0; s < sections; ++s) {
    out += "[PC" + QByteArray::number(s) + "|USUARIO]\r\n";
    for (int k = 0; k < keys; ++k)
      out += "Clave" + QByteArray::number(k) + "=valor de prueba " + QByteArray::number(k) + "\r\n";
    out += "\r\n";
  }
  return out;
}

void BM_IniValueInMemory(benchmark::State& state) {
  const QByteArray bytes = sampleIni(static_cast<int>(state.range(0)), 10);
  const QString section = QStringLiteral("pc%1|usuario").arg(state.range(0) - 1);
  for (auto _ : state) benchmark::DoNotOptimize(plat::iniValue(bytes, section, "clave9"));
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_IniValueInMemory)->Arg(10)->Arg(200);

void BM_ReadIniValueFromFile(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("RB774pz.INI");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(sampleIni(200, 10));
  f.close();
  for (auto _ : state) benchmark::DoNotOptimize(plat::readIniValue(path, "PC199|USUARIO", "Clave9", "0"));
}
BENCHMARK(BM_ReadIniValueFromFile);

}  // namespace

BENCHMARK_MAIN();
