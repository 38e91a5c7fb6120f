#include "console/ajustes.h"

#include "platform/marvik.h"
#include "platform/valorgenerado.h"
#include "platform/vb.h"
#include "session/estado.h"

namespace console {

bool HoraConAlarma(const QString& hora) {
  namespace vb = plat::vb;
  if (vb::trim(hora).isEmpty()) return false;
  return vb::val(hora.mid(0, 2)) + vb::val(hora.mid(3, 2)) > 0;
}

namespace {

// A folder of the settings: what the generated files can take, and no
// longer than its box (a longer one would be another folder once cut).
std::optional<QString> problemaCarpeta(const char* campo, const QString& valor, qsizetype largo) {
  if (auto p = plat::ProblemaValorGenerado(QLatin1String(campo), valor, plat::ClaseValor::Carpeta)) return p;
  if (valor.size() > largo)
    return QStringLiteral("El valor de \"%1\" no se puede usar: tiene %2 caracteres y caben %3")
        .arg(QLatin1String(campo))
        .arg(valor.size())
        .arg(largo);
  return std::nullopt;
}

}  // namespace

std::optional<QString> ProblemaDestino(const AjustesBackup& a) {
  if (auto p = problemaCarpeta("DESTINO_BCK", a.destino, kLargoDestino)) return p;
  // A relative folder would be wherever the program happens to run, and a
  // "\" is a separator to the batch files but a name's character here.
  const QString d = a.destino.trimmed();
  if (!d.isEmpty() && (!d.startsWith(u'/') || d.contains(u'\\')))
    return QStringLiteral("El valor de \"DESTINO_BCK\" no se puede usar: se requiere una ruta completa de este equipo, "
                          "separada con \"/\" (%1)")
        .arg(a.destino);
  return std::nullopt;
}

std::optional<QString> ProblemaAjustes(const AjustesBackup& a) {
  if (auto p = ProblemaDestino(a)) return p;
  if (auto p = problemaCarpeta("CARPETA_SISTEMA", a.carpetaSistema, kLargoCarpeta)) return p;
  return problemaCarpeta("DirectorioGDrive", a.directorioGDrive, kLargoCarpeta);
}

void GrabarAjustes(const AjustesBackup& a) {
  engine::GuardarAjustes(a);
  bool alarma = false;
  for (const QString& h : a.horas)
    if (HoraConAlarma(h)) alarma = true;
  if (alarma)
    plat::gLibIni().GrabarIni(QStringLiteral("RB774pz.INI"), data::gSesion().gMaquinaUsuario, QStringLiteral("AvisoAlarma"),
                              QStringLiteral("1"));
}

QStringList EntradasPeriodicidad() {
  const QString b(50, QLatin1Char(' '));
  return {QStringLiteral("Avisar Inmediatamente") + b + QStringLiteral("I"),
          QStringLiteral("Diariamente") + b + QStringLiteral("D"), QStringLiteral("Semanalmente") + b + QStringLiteral("S"),
          QStringLiteral("Mensualmente") + b + QStringLiteral("M")};
}

}  // namespace console
