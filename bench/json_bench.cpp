// The relaxed JSON reader against nlohmann::json on the same documents
// (strict JSON, so both read them): goal at least half of nlohmann's
// throughput, and linear in size (1, 10 and 100 MB documents).
#include "remote/json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QString>

namespace {

// Records like the suite's answers: texts, numbers, literals, nesting.
QByteArray document(qint64 bytes) {
  QByteArray out = "[";
  for (int i = 0; out.size() < bytes; ++i) {
    if (i) out += ",\n";
    out += "{\"id\": " + QByteArray::number(i) + ", \"nombre\": \"Cliente numero " + QByteArray::number(i) +
           "\", \"saldo\": " + QByteArray::number(i * 1.25, 'f', 2) +
           ", \"activo\": true, \"nota\": null, \"tags\": [\"a\", \"b\\n\", \"c\\u00e1\"]}";
  }
  out += "]";
  return out;
}

const QByteArray& doc(qint64 mb) {
  static std::map<qint64, QByteArray> cache;
  auto& d = cache[mb];
  if (d.isEmpty()) d = document(mb * 1024 * 1024);
  return d;
}

void BM_JsonParse(benchmark::State& state) {
  const QByteArray& bytes = doc(state.range(0));
  const QString text = QString::fromUtf8(bytes);
  for (auto _ : state) {
    auto v = remote::JsonParse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_NlohmannParse(benchmark::State& state) {
  const QByteArray& bytes = doc(state.range(0));
  for (auto _ : state) {
    auto v = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

}  // namespace

BENCHMARK(BM_JsonParse)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NlohmannParse)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
