#include "session/entrada.h"

#include "data/db_dll.h"
#include "session/estado.h"
#include "session/finprograma.h"
#include "session/instancia.h"

#include <QTextStream>

namespace session {
namespace {

const QString kMensajeInstancia = QStringLiteral(
    "YA SE ESTÁ EJECUTANDO UNA INSTANCIA DE ESTE PROCESO, DEBE CERRAR LA ANTERIOR PARA PODER "
    "ABRIR UNA NUEVA");

// The program's start-up installs the main window before the session starts;
// reaching this means it did not, which is a start-up error like any other.
void sinConsola() {
  const QString motivo = QStringLiteral("La ventana principal no fue instalada al iniciar el programa");
  QTextStream(stderr) << motivo << Qt::endl;
  TerminarPrograma(kSalidaErrorSesion, motivo, QStringLiteral("Inicio"));
}

}  // namespace

bool EsEjecucionDesatendida(const QString& parametro) {
  return parametro.compare(QStringLiteral("1"), Qt::CaseInsensitive) == 0 ||
         parametro.compare(QStringLiteral("|COMPLETO"), Qt::CaseInsensitive) == 0;
}

void ConsolaPrincipal::Cargar() { sinConsola(); }
void ConsolaPrincipal::Mostrar() { sinConsola(); }

void ServiciosEntrada::VerificaConexion() {
  TerminarPrograma(kSalidaErrorSesion, QStringLiteral("El acceso a datos no está disponible"), QStringLiteral("Inicio"));
}

bool ServiciosEntrada::InstanciaPrevia(QString& nombreEjecutable) { return session::InstanciaPrevia(nombreEjecutable); }

ResultadoEntrada Main() {
  ServiciosEntrada& s = serviciosEntrada();
  data::SessionState& g = data::gSesion();
  try {
    // 1. Session start; it ends the program itself when there is no
    // connection or no login.
    s.VerificaConexion();

    // 2. One running copy at a time. A scheduled start ends quietly; a start
    // by hand tells the operator first.
    QString nombre = QStringLiteral("ZQ_BACKUP.EXE");
    if (s.InstanciaPrevia(nombre)) {
      if (g.gParametroAdicional.isEmpty()) s.MensajeTemporal(kMensajeInstancia, 0, QStringLiteral("ATENCION"), 10);
      TerminarPrograma(kSalidaInstanciaPrevia);
    }

    // 3. The configuration table of this database.
    g.gTablaConfig = QStringLiteral("TA_CONFIGURACION");
    if (s.ExisteCampo(QStringLiteral("ta_configuracion2"), QStringLiteral("direccion")))
      g.gTablaConfig = QStringLiteral("TA_CONFIGURACION2");

    // 4. Unattended run: back up every ticked database, then end.
    if (EsEjecucionDesatendida(g.gParametroAdicional)) {
      g.gEsAutomatico = true;
      ConsolaPrincipal& consola = consolaPrincipal();
      consola.Cargar();
      if (g.gParametroAdicional.compare(QStringLiteral("|COMPLETO"), Qt::CaseInsensitive) == 0) consola.MarcarCompleto(true);
      consola.EjecutaBck();
      TerminarPrograma(consola.CodigoSalida());
    }

    // 5. The operator's window; the program lives as long as it does.
    consolaPrincipal().Mostrar();
    return {true, kSalidaOk};
  } catch (const FinPrograma& fin) {
    return {false, fin.codigo};
  }
}

}  // namespace session

template <>
session::ConsolaPrincipal& plat::DefaultService<session::ConsolaPrincipal>::get() {
  static session::ConsolaPrincipal ninguna;
  return ninguna;
}

template <>
session::ServiciosEntrada& plat::DefaultService<session::ServiciosEntrada>::get() {
  static session::ServiciosEntrada antesDeLaSesion;
  return antesDeLaSesion;
}
