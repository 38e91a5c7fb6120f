#pragma once
// The activity bar's persisted settings: the name/value pairs it stores with
// its host window's saved form and reads back when the form is loaded.
//
// The host's store is a PropertyBag: write(name, value, default) keeps the
// pair unless the value equals the default; read(name, default) gives the
// stored value or the default. SaveProperties writes the names in their
// fixed order (the settings, then "<Stem>Enabled"/"<Stem>Visible" of the 23
// named items, always written). LoadProperties runs with layout suspended;
// the theme and colours come from the user and database context and the
// icon folder from rb774pz.ini, never from the stored values. A stored value
// that does not convert to its setting's type counts as absent.

#include "activitybar/dock.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace activitybar {

class PropertyBag {
 public:
  virtual ~PropertyBag() = default;
  virtual QVariant read(const QString& name, const QVariant& defaultValue) = 0;
  virtual void write(const QString& name, const QVariant& value, const QVariant& defaultValue) = 0;
};

// A store kept in memory, in write order; the rule of the host's store.
class MemoryPropertyBag : public PropertyBag {
 public:
  QVariant read(const QString& name, const QVariant& defaultValue) override;
  void write(const QString& name, const QVariant& value, const QVariant& defaultValue) override;
  void set(const QString& name, const QVariant& value);
  bool contains(const QString& name) const;
  const QList<QPair<QString, QVariant>>& pairs() const { return pairs_; }

 private:
  QList<QPair<QString, QVariant>> pairs_;
};

// True when the two values are equal as the store compares them (numbers by
// value, whatever their type).
bool SameStoredValue(const QVariant& a, const QVariant& b);

void SaveProperties(const Dock& dock, PropertyBag& bag);
void LoadProperties(Dock& dock, PropertyBag& bag);

}  // namespace activitybar
