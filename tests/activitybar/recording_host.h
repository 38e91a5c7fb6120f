#pragma once
// A DockHost that writes down what the bar asks of its control, in order.

#include "activitybar/dock.h"

#include <QStringList>

namespace abtest {

class RecordingHost : public activitybar::DockHost {
 public:
  QStringList calls;  // "relayout", "refresh 3", "chrome 2", "notice X", "click K", "check K 1"
  QStringList traces;
  QString module;
  QString renameClickTo;  // a handler that changes the key it receives

  void relayout() override { calls << QStringLiteral("relayout"); }
  void refreshItem(int i) override { calls << QStringLiteral("refresh %1").arg(i); }
  void placeChrome(int i) override { calls << QStringLiteral("chrome %1").arg(i); }
  void onPropertyChanged(const QString& n) override { calls << QStringLiteral("notice ") + n; }
  void onClick(QString& key) override {
    calls << QStringLiteral("click ") + key;
    if (!renameClickTo.isEmpty()) key = renameClickTo;
  }
  void onCheckClick(const QString& key, bool checked) override {
    calls << QStringLiteral("check %1 %2").arg(key).arg(checked ? 1 : 0);
  }
  void trace(const QString& line) override { traces << line; }
  QString moduleFolder() const override { return module; }

  int count(const QString& call) const { return static_cast<int>(calls.count(call)); }
  QStringList notices() const {
    QStringList n;
    for (const QString& c : calls)
      if (c.startsWith(QLatin1String("notice "))) n << c.mid(7);
    return n;
  }
};

}  // namespace abtest
