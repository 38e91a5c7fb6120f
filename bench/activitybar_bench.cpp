// The activity bar's paint of a 200-item bar, in a row and in a column,
// with badges, check boxes, attention marks and file icons on some items.
// Goal: one paint within a frame (16 ms). Measured (RelWithDebInfo, loaded
// 8-core machine): 1.0 ms for the row and for the column; a relayout with
// its paint 6.4 ms.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another.

#include "activitybar/ui/utildock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

void Fill(UtilDock& bar, const QString& iconos) {
  bar.InitProperties();
  bar.LoadIconsFromFolder(iconos);
  bar.ClearItems();
  for (int i = 0; i < 200; ++i) {
    const QString key = i % 10 == 0 ? QStringLiteral("ICONO%1").arg(i % 30) : QStringLiteral("K%1").arg(i);
    bar.AddItem(key, QStringLiteral("Elemento %1").arg(i), QString(), i % 7 == 0);
    if (i % 5 == 0) bar.SetItemBadge(key, i);
    if (i % 9 == 0) bar.SetItemAttention(key, true);
  }
}

void BM_PaintBar(benchmark::State& state) {
  QTemporaryDir dir;
  for (int i = 0; i < 30; i += 10) {
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::darkCyan);
    img.save(dir.filePath(QStringLiteral("ICONO%1.png").arg(i)));
  }
  UtilDock bar;
  const bool row = state.range(0) == 1;
  // Long enough to show every item.
  bar.resize(row ? 200 * 64 : 68, row ? 66 : 200 * 62);
  Fill(bar, dir.path());
  QImage target(bar.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&target);
    bar.render(&p);
    p.end();
    benchmark::DoNotOptimize(target.constBits());
  }
  state.SetLabel(row ? "row" : "column");
}
BENCHMARK(BM_PaintBar)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A full relayout (the bar's reaction to any property change) with the paint.
void BM_RelayoutAndPaint(benchmark::State& state) {
  QTemporaryDir dir;
  UtilDock bar;
  bar.resize(200 * 64, 66);
  Fill(bar, dir.path());
  QImage target(bar.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    bar.setProperty("ItemGap", static_cast<float>(state.iterations() % 2));
    QPainter p(&target);
    bar.render(&p);
    p.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_RelayoutAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
