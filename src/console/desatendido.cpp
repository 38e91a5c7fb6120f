#include "console/desatendido.h"

#include "platform/folders.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/vb.h"
#include "session/finprograma.h"

#include <algorithm>

namespace console {
namespace {

// The lengths of the window's boxes (its form's maxLength); the folders'
// are in console/ajustes.h: a longer folder is refused, never cut.
constexpr int kLargoHora = 5, kLargoCampo = 150;

}  // namespace

AjustesBackup AjustesComoLaVentana(AjustesBackup a) {
  for (QString& h : a.horas) h.truncate(kLargoHora);
  // Ticking "include the system" fills an empty folder box.
  if (a.incluirSistema && plat::vb::trim(a.carpetaSistema).isEmpty()) a.carpetaSistema = plat::programFolder();
  for (QString* t : {&a.cuentaGmail, &a.contrasenaGmail, &a.emailInformes}) t->truncate(kLargoCampo);
  a.periodicidad = plat::vb::trim(a.periodicidad);
  return a;
}

QList<FilaRespaldo> FilasEnOrden(const QList<FilaLista>& filas) {
  QList<FilaLista> orden = filas;
  std::stable_sort(orden.begin(), orden.end(),
                   [](const FilaLista& a, const FilaLista& b) { return b.tilde.compare(a.tilde) < 0; });
  QList<FilaRespaldo> r;
  for (const FilaLista& f : orden) r << FilaRespaldo{f.texto, f.servidor, f.alias, f.marcada};
  return r;
}

void ConsolaDesatendida::Cargar() {
  ajustes_ = AjustesComoLaVentana(LeerAjustes());
  filas_ = LeerBases(plat::gLibFunciones().BarraFinal(plat::programFolder()) + QStringLiteral("BASES.TXT")).filas;
  cargada_ = true;
}

void ConsolaDesatendida::EjecutaBck() {
  if (!cargada_) Cargar();
  problemaAjustes_.clear();
  // A refused setting is not saved back. A refused destination backs up
  // nothing, and every ticked database records and reports why; a refused
  // system or cloud folder leaves only that part out of each run, which
  // says so itself.
  if (auto problema = ProblemaAjustes(ajustes_)) {
    problemaAjustes_ = *problema;
    plat::MsgBox(*problema, plat::vbExclamation, QStringLiteral("Atencion"));
  } else {
    GrabarAjustes(ajustes_);
  }
  resultados_ = EjecutaBckFilas(FilasEnOrden(filas_), ajustes_.destino, completo_, ProblemaDestino(ajustes_));
  codigo_ = TodoCorrecto(resultados_) ? session::kSalidaOk : session::kSalidaBackupFallido;
}

QString ConsolaDesatendida::MotivoSalida() const {
  // A refused setting no longer stops the run by itself: say it first,
  // then what each database that did not end OK recorded.
  QStringList fallidas;
  if (!problemaAjustes_.isEmpty()) fallidas << problemaAjustes_.simplified();
  for (const ResultadoRespaldo& r : resultados_) {
    if (r.estado.compare(QStringLiteral("OK"), Qt::CaseInsensitive) == 0) continue;
    const QString error = r.error.simplified();
    fallidas << r.base + QStringLiteral(": ") + (r.estado.isEmpty() ? QStringLiteral("sin resultado") : r.estado) +
                    (error.isEmpty() ? QString() : QStringLiteral(" (") + error + QLatin1Char(')'));
  }
  return fallidas.join(QStringLiteral("; "));
}

}  // namespace console
