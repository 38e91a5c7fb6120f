/*
 * Runs a SQL script file against the main connection in one of two modes. Line mode runs plain
 * INSERT INTO lines at once and gathers the rest in groups; the normal mode gathers batches
 * between separators and runs them in repeated passes, so that a batch can wait for an object
 * another one builds. Lines that drop or truncate tables can ask for an unlock word. SQL errors
 * are read from the connection's list and then cleared; the passes write them to a log that is
 * offered at the end.
 */
#include "session/scriptrunner.h"
#include "platform/programa.h"

#include "session/avisos.h"

#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/folders.h"
#include "platform/prompts.h"
#include "platform/vb.h"
#include "platform/vberror.h"
#include "session/builders.h"
#include "session/conexionsql.h"
#include "session/manejoerror.h"
#include "session/ocultarclaves.h"
#include "session/servicios.h"
#include "session/utilidades.h"

#include <QFile>

#include <cmath>
#include <vector>

namespace session {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kBomUtf8 = QStringLiteral("\u00EF\u00BB\u00BF");  // UTF-8 mark read as ANSI
const QString kBomUtf16 = QStringLiteral("\u00FF\u00FE");       // UTF-16 mark read as ANSI
const QString kAsteriscos = QString(112, QLatin1Char('*'));

bool contiene(const QString& texto, const QString& buscado) { return texto.contains(buscado, Qt::CaseInsensitive); }

// Errors that say an object already exists, or does not exist yet: they are
// expected while a script builds objects in any order.
bool esErrorSilencioso(long nativo) {
  // Silent means only that the error is not logged when it happens: the batch still counts as
  // pending, and 208 also asks for another pass.
  switch (nativo) {
    case 208:
    case 1779:
    case 1781:
    case 1913:
    case 2714:
    case 2729: return true;
    default: return false;
  }
}

// The restricted view joins accounts to the groups allowed to see them and keeps those of the
// current login. SYSTEM_USER is evaluated when the view is queried, so one view serves different
// users.
QString vistaCuentas(bool restringida) {
  if (restringida)
    return QStringLiteral("CREATE VIEW dbo.SS_MA_CUENTAS ") + QStringLiteral(" AS ") +
           QStringLiteral(" SELECT MA_CUENTAS.* ") + QStringLiteral(" FROM MA_CUENTAS_USUARIOS INNER JOIN ") +
           QStringLiteral(" MA_CUENTAS ON  ") + QStringLiteral(" MA_CUENTAS_USUARIOS.Cuenta = MA_CUENTAS.CODIGO INNER  ") +
           QStringLiteral(" Join TA_USUARIOS ON ") + QStringLiteral(" MA_CUENTAS_USUARIOS.GrupoUser = TA_USUARIOS.Grupo  ") +
           QStringLiteral(" Where (TA_USUARIOS.Nombre = SYSTEM_USER)");
  return QStringLiteral("CREATE VIEW dbo.SS_MA_CUENTAS ") + QStringLiteral(" AS ") + QStringLiteral(" SELECT * ") +
         QStringLiteral(" FROM MA_CUENTAS");
}

plat::VbError errorConRuta(long numero, const QString& ruta) {
  plat::VbError e = plat::vb::error(numero, plat::NombrePrograma());
  e.description += QStringLiteral(": ") + ruta;
  return e;
}

// Leaves the run at once (files closed, no end steps).
struct Abandonar {};

class EjecucionScript {
 public:
  EjecucionScript(const QString& ruta, QWidget* formulario, const QString& filtro, bool& claveValidada, bool porLinea)
      : ruta_(ruta),
        formulario_(formulario),
        filtro_(filtro),
        claveValidada_(claveValidada),
        porLinea_(porLinea),
        cn_(conexionPrincipal()) {}

  // Both modes share the start, the reading and the end. A refused unlock word skips the batches
  // but not the end steps; Abandonar skips those as well and only closes the log.
  void ejecutar() {
    try {
      inicio();
      if (!lectura()) {
        pasosFinales();
        return;
      }
      if (porLinea_) {
        ultimoGrupo();
      } else {
        nocount();
        pasadas();
      }
      pasosFinales();
    } catch (const Abandonar&) {
      log_.cerrar();
    }
  }

 private:
  // Runs a step under the run's error handling: before the passes take
  // over, a failure goes to the error dialog (4 again, 5 go on, else leave);
  // afterwards it is skipped.
  template <class F>
  void paso(F&& f) {
    for (;;) {
      try {
        f();
        return;
      } catch (const plat::VbError& e) {
        if (silencioso_) return;
        const int r = ManejoError(e, std::nullopt, QStringLiteral("Ejecutar"));
        if (r == plat::vbRetry) continue;
        if (r == plat::vbIgnore) return;
        throw Abandonar{};
      }
    }
  }

  void avance(const QString& texto) {
    paso([&] { avisos().MostrarAvance(0, texto, formulario_); });
  }

  void ceder() { servicios().CederEventos(); }

  void inicio() {
    rutaLog_ = plat::tempFolder() + QLatin1Char('/') + NombreLogScript(plat::now().time());
    restringida_ = false;
    if (contiene(ruta_, QStringLiteral("VISTAS")))
      paso([&] {
        restringida_ =
            servicios().Cfg(QStringLiteral("SS_Confidencialidad")).compare(QStringLiteral("SI"), Qt::CaseInsensitive) == 0;
      });
    paso([&] {
      if (!log_.abrir(rutaLog_)) throw errorConRuta(75, rutaLog_);
    });
    // The list starts with one empty batch, so lotes_[0] and lotes_[indice_] exist even when the
    // script has no lines.
    lotes_ = {QString()};
    indice_ = 0;
    paso([&] {
      // Opened inside the step, so a retry tries the file again. If the operator goes on without
      // it, lineas_ stays empty and no script statement is executed.
      QFile f(ruta_);
      if (!f.open(QIODevice::ReadOnly)) throw errorConRuta(53, ruta_);
      lineas_ = LeerLineasScript(f.readAll());
    });
  }

  // The first error of the list, shown in line mode until the operator
  // declines further boxes.
  void mostrarErrorLinea() {
    const auto errores = cn_.errores();
    if (errores.isEmpty()) return;
    if (mostrarErrores_) {
      const int r = plat::MsgBox(QStringLiteral("Ocurrio el siguiente error ") + errores.first().descripcion + kCrLf +
                                     QStringLiteral("- De continuar los errores, desea seguir visualizandolos?"),
                                 plat::vbYesNo, QStringLiteral("Atencion"));
      if (r == plat::vbNo) mostrarErrores_ = false;
    }
    avance(QStringLiteral("Ejecutando... ERROR"));
    cn_.limpiarErrores();
  }

  void mostrarPrimerError() {
    const auto errores = cn_.errores();
    if (errores.isEmpty()) return;
    servicios().MensajeTemporal(errores.first().descripcion, 0, QStringLiteral("ATENCION"), 0);
    cn_.limpiarErrores();
  }

  static QString sinSaltos(QString s) {
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
  }

  // False when an unlock word was refused.
  bool lectura() {
    for (const QString& linea : lineas_) {
      avance(QStringLiteral("Analizando Script ") + QString::number(indice_));

      // In line mode an INSERT INTO line runs by itself, from those words on and with its macros
      // expanded. A line with "#" goes on to the checks and the group below instead.
      if (porLinea_ && contiene(linea, QStringLiteral("INSERT INTO")) && !linea.contains(QLatin1Char('#'))) {
        const qsizetype pos = linea.indexOf(QStringLiteral("INSERT INTO"), 0, Qt::CaseInsensitive);
        cn_.ejecutar(ExpandirMacros(linea.mid(pos), plat::now(), cn_.nombreBase()));
        mostrarErrorLinea();
        continue;
      }

      // The flag belongs to the caller: one accepted word covers the rest of this run and later
      // runs given the same variable.
      if (EsLineaProtegida(linea) && !claveValidada_) {
        const std::optional<QString> respuesta = plat::prompter().inputBox(
            QStringLiteral("Ingresa la Clave para permitir ejecutar este comando..") + kCrLf + linea,
            QStringLiteral("Atencion"), QString());
        const QString clave = servicios().ClaveDesbloqueo();
        // A cancelled box, an empty answer or an empty stored word all refuse; letter case does
        // not count.
        if (respuesta && !respuesta->isEmpty() && !clave.isEmpty() && respuesta->compare(clave, Qt::CaseInsensitive) == 0) {
          claveValidada_ = true;
        } else {
          servicios().MensajeTemporal(QStringLiteral(
                                          "SE HA DETECTADO UN COMANDO DE ELIMINACION DE TABLA... NO ESTA PERMITIDO LA "
                                          "EJECUCION DE ESTOS COMANDOS...") +
                                          kCrLf + QStringLiteral("OPERACION ABORTADA!!!"),
                                      16, QStringLiteral("ATENCION!"), 0);
          return false;
        }
      }

      if (porLinea_) {
        if (vbTrim(linea).left(2).compare(QStringLiteral("go"), Qt::CaseInsensitive) == 0) continue;
        // IF NOT EXISTS at the very start of a line opens a new group, so the group before it runs
        // now. The line is compared untrimmed: an indented one joins the current group.
        if (linea.left(13).compare(QStringLiteral("IF NOT EXISTS"), Qt::CaseInsensitive) == 0 && !grupoIniciado_) {
          const QString grupo = sinSaltos(lotes_[0]);
          if (!vbTrim(grupo).isEmpty()) {
            cn_.ejecutar(grupo);
            mostrarErrorLinea();
          }
          lotes_ = {linea + kCrLf};
        } else if (!vbTrim(linea).isEmpty()) {
          lotes_[0] += linea + kCrLf;
        }
        ceder();
        avance(QStringLiteral("Ejecutando... ") + largoFijo(linea, 100));
        grupoIniciado_ = false;
        continue;
      }

      if (EsSeparadorLote(linea)) {
        // indice_ follows the last element of lotes_, so later lines land in the new batch. Two
        // separators in a row leave an empty batch, which the passes do not send.
        ++indice_;
        lotes_.append(QString());
      } else if (!vbTrim(linea).isEmpty()) {
        lotes_[indice_] += linea + kCrLf;
      }
      ceder();
    }
    return true;
  }

  // A group runs when the next one opens, so the last is still waiting when the lines end.
  void ultimoGrupo() {
    if (vbTrim(lotes_[0]).isEmpty()) return;
    cn_.ejecutar(sinSaltos(lotes_[0]));
    mostrarPrimerError();
  }

  // Sent once before the batches, so the server leaves out the row counts of the statements that
  // follow on this connection.
  void nocount() {
    cn_.ejecutar(QStringLiteral("SET NOCOUNT ON"));
    mostrarPrimerError();
  }

  void anotarError(const ErrorProveedor& e, const QString& sentencia) {
    const QDateTime ahora = plat::now();
    log_.escribir(kAsteriscos + kCrLf + FechaCorta(ahora.date()) + QStringLiteral(" - ") + HoraLarga(ahora.time()) + kCrLf +
                  QStringLiteral("  Error ") + QString::number(e.nativo) + QLatin1Char(' ') + e.descripcion + kCrLf +
                  kAsteriscos + kCrLf + OcultarClaves(sentencia) + kCrLf + kAsteriscos + kCrLf);
    erroresAnotados_ = true;
  }

  // Say batch 0 is a view on a table that batch 1 builds. In pass 1 the view fails with 208 and
  // the table succeeds; otraPasada brings pass 2, where only the view runs, and as it works the
  // loop ends.
  void pasadas() {
    // A batch runs again in a later pass only while it has not succeeded:
    // running a batch that worked would repeat what it did (rows inserted
    // twice).
    const qsizetype n = lotes_.size();
    std::vector<bool> pendiente(static_cast<size_t>(n), true);
    // Kept for each batch because the connection's list is cleared after its turn, while the check
    // after the loop needs the last error and its statement.
    std::vector<std::optional<ErrorProveedor>> ultimoError(static_cast<size_t>(n));
    std::vector<QString> ultimaSentencia(static_cast<size_t>(n));
    bool otraPasada = false;
    int pasada = 1;
    for (; pasada <= 20; ++pasada) {
      const qsizetype ultimo = lotes_.size() - 1;
      for (qsizetype i = 0; i <= ultimo; ++i) {
        const size_t k = static_cast<size_t>(i);
        QString sentencia = ExpandirMacros(lotes_[i], plat::now(), cn_.nombreBase());
        ceder();
        // The filter looks at the expanded text. A batch left out stays pending but has no last
        // error, so it is not reported as failed.
        if (!filtro_.isEmpty() && !contiene(sentencia, filtro_)) {
          cn_.limpiarErrores();
          ceder();
          continue;
        }
        if ((contiene(ruta_, QStringLiteral("VISTAS")) || contiene(ruta_, QStringLiteral("COMPLETO"))) &&
            contiene(sentencia, QStringLiteral("CREATE VIEW dbo.SS_MA_CUENTAS")))
          sentencia = vistaCuentas(restringida_);
        avance(QStringLiteral("Ciclo: ") + QString::number(pasada) + QLatin1Char('(') + QString::number(i) +
               QStringLiteral(" de ") + QString::number(ultimo) + QLatin1Char(')'));
        silencioso_ = true;

        bool correr = pendiente[k] && !sentencia.contains(kBomUtf16) && !vbTrim(sentencia).isEmpty();
        if (pasada == 1 && contiene(sentencia, QStringLiteral("FMT_ESTADISTICAFH"))) correr = false;
        // Batches with "drop " run in the first pass only; a later one could remove what has been
        // built since.
        if (pasada > 1 && contiene(sentencia, QStringLiteral("drop "))) correr = false;
        if (correr) {
          cn_.ejecutar(sentencia);
          const auto errores = cn_.errores();
          // Success means an empty error list. Any error keeps the batch pending, but only 208 as
          // the first error asks for another pass, in which other pending batches can be tried
          // again too.
          pendiente[k] = !errores.isEmpty();
          ultimaSentencia[k] = sentencia;
          ultimoError[k] = errores.isEmpty() ? std::nullopt : std::optional(errores.first());
          if (!errores.isEmpty() && !esErrorSilencioso(errores.first().nativo)) anotarError(errores.first(), sentencia);
          if (!otraPasada && !errores.isEmpty() && errores.first().nativo == 208) otraPasada = true;
        } else if (vbTrim(sentencia).isEmpty()) {
          pendiente[k] = false;
        }
        cn_.limpiarErrores();
        ceder();
      }
      // Leaving here keeps pasada at 20 or less. Only using up the passes makes it 21, which is
      // what the test after the loop looks for.
      if (!otraPasada) break;
      otraPasada = false;
    }
    // Still missing an object after the last pass: that is a real failure,
    // and the operator must hear of it.
    if (pasada > 20)
      for (size_t k = 0; k < ultimoError.size(); ++k)
        if (pendiente[k] && ultimoError[k] && ultimoError[k]->nativo == 208)
          anotarError(*ultimoError[k], ultimaSentencia[k]);
  }

  void pasosFinales() {
    log_.cerrar();
    // Only the passes set this flag, through anotarError, so line mode ends without the message.
    // An automatic run gets neither the message nor the opened log.
    if (erroresAnotados_ &&
        servicios().ParametroAdicional().compare(QStringLiteral("Automatica"), Qt::CaseInsensitive) != 0) {
      servicios().MensajeTemporal(QStringLiteral("Se detectaron errores, consulte el archivo ") + rutaLog_, 0,
                                  QStringLiteral("ATENCION"), 2);
      EjecutarArchivo(rutaLog_, true);
    }
  }

  const QString ruta_;
  QWidget* formulario_;
  const QString filtro_;
  bool& claveValidada_;
  const bool porLinea_;
  ConexionSQL& cn_;

  QString rutaLog_;
  ArchivoAnexo log_;
  QStringList lineas_;
  QStringList lotes_;
  qsizetype indice_ = 0;
  bool mostrarErrores_ = true;
  bool erroresAnotados_ = false;
  // True until the first line reaches the grouping code, so an IF NOT EXISTS there is appended
  // like other lines and does not close an empty group.
  bool grupoIniciado_ = true;
  bool restringida_ = false;
  bool silencioso_ = false;
};

}  // namespace

void EjecutarScript(const QString& RutaScript, QWidget* Formulario, const QString& FiltroSentencia, bool& ClaveValidada,
                    bool InsertPorLinea) {
  if (RutaScript.isEmpty()) return;
  EjecucionScript(RutaScript, Formulario, FiltroSentencia, ClaveValidada, InsertPorLinea).ejecutar();
}

// Lines end at CR or CR LF; a lone LF stays in the text of its line. "a\r\nb\r\n" gives two lines:
// pendiente is false after the last break, so no empty third line is added.
QStringList LeerLineasScript(const QByteArray& contenido) {
  const QString texto = plat::fromCp1252(contenido);
  QStringList lineas;
  QString actual;
  bool pendiente = false;
  for (qsizetype i = 0; i < texto.size(); ++i) {
    const QChar c = texto.at(i);
    if (c == QLatin1Char('\r')) {
      lineas << actual;
      actual.clear();
      pendiente = false;
      if (i + 1 < texto.size() && texto.at(i + 1) == QLatin1Char('\n')) ++i;
    } else {
      actual += c;
      pendiente = true;
    }
  }
  if (pendiente) lineas << actual;
  for (QString& l : lineas) {
    const QString t = vbTrim(l);
    // The mark is looked for on each line, not just the first, and its three characters are cut,
    // so a "GO" behind it is still seen as a separator.
    if (t.startsWith(kBomUtf8)) l = vbTrim(t.mid(3));
  }
  return lineas;
}

// The whole trimmed line must match: " go " separates, while "GO 5" is ordinary batch text.
bool EsSeparadorLote(const QString& linea) {
  const QString t = vbTrim(linea);
  return t.compare(QStringLiteral("GO"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("/");
}

bool EsLineaProtegida(const QString& linea) {
  if (!contiene(linea, QStringLiteral("drop table")) && !contiene(linea, QStringLiteral("truncate table"))) return false;
  return !contiene(linea, QStringLiteral("TRUNCATE TABLE AC_VentasFormTStock")) &&
         !contiene(linea, QStringLiteral("TRUNCATE TABLE MA_CUENTAS_SALDOS")) &&
         !contiene(linea, QStringLiteral("DROP TABLE #TTEmp"));
}

// The year macros count from the first of the month: on 15 March they give 1 March of the next or
// the previous year.
QString ExpandirMacros(const QString& sentencia, const QDateTime& ahora, const QString& baseDatos) {
  const QDate primero(ahora.date().year(), ahora.date().month(), 1);
  QString s = sentencia;
  s.replace(QStringLiteral("<DATE>"), FechaCorta(ahora.date()), Qt::CaseInsensitive);
  s.replace(QStringLiteral("<NOW>"), FechaGeneral(ahora), Qt::CaseInsensitive);
  s.replace(QStringLiteral("<DATE+YEAR>"), FechaCorta(primero.addYears(1)), Qt::CaseInsensitive);
  s.replace(QStringLiteral("<DATE-YEAR>"), FechaCorta(primero.addYears(-1)), Qt::CaseInsensitive);
  s.replace(QStringLiteral("<DATABASE>"), baseDatos.toUpper(), Qt::CaseInsensitive);
  return s;
}

// The parts are not padded with zeros: 9:05:07 gives Script957.TXT.
QString NombreLogScript(const QTime& hora) {
  return QStringLiteral("Script") + QString::number(hora.hour()) + QString::number(hora.minute()) +
         QString::number(hora.second()) + QStringLiteral(".TXT");
}

}  // namespace session
