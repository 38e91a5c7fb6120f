// DialogoArchivos (the open-file dialog, asked through the prompter) and its
// filter text.

#include "platform/marvik.h"
#include "platform/prompts.h"

#include <QStringList>

namespace plat {

QString qtNameFilter(const QString& filtro) {
  const QStringList parts = filtro.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts.at(i).trimmed();
    QStringList patterns;
    for (const QString& p : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
      if (!p.trimmed().isEmpty()) patterns << p.trimmed();
    if (patterns.isEmpty()) continue;
    const QString joined = patterns.join(QLatin1Char(' '));
    filters << (description.isEmpty() ? joined : description + QStringLiteral(" (") + joined + QLatin1Char(')'));
  }
  return filters.join(QStringLiteral(";;"));
}

void DialogoArchivos::MostrarAbrir() {
  FueCancelado = true;
  // Only a person at a real display can choose a file: the prompter asks.
  const std::optional<QString> chosen = prompter().openFileName(TituloDialogo, qtNameFilter(Filtro), NombreArchivo);
  if (!chosen || chosen->isEmpty()) return;
  NombreArchivo = *chosen;
  FueCancelado = false;
}

}  // namespace plat
