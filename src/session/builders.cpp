/*
 * Turns column and literal pairs into SQL text and runs the collected statements as one
 * transaction. AgregarCampoValor fills a pair list, ArmarSentencia or ArmarInsert turns it into
 * text, and GActualizarDatoScript sends a statement list over the main connection. The lists are
 * passed by reference and outlive the calls, so the flags that restart, keep or empty them decide
 * what the next statement contains. A failed batch is rolled back before GrabaAuxErr records it.
 */
#include "session/builders.h"
#include "platform/programa.h"

#include "data/sqltexto.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "session/conexionsql.h"
#include "session/ocultarclaves.h"
#include "session/servicios.h"
#include "session/utilidades.h"

#include "platform/regional.h"
#include "platform/vb.h"

namespace session {

QList<ParCampoValor> gCamposValores;
QStringList gSentencias;

namespace {

// The lists are counted with 16-bit integers.
constexpr qsizetype kMaxEntradas = 32767;

// Error 9 is Visual Basic's "subscript out of range" and error 6 below is its "overflow"; callers
// get them as plat::VbError.
[[noreturn]] void subindiceFueraDeIntervalo() { throw plat::vb::error(9, plat::NombrePrograma()); }
[[noreturn]] void desbordamiento() { throw plat::vb::error(6, plat::NombrePrograma()); }

QString columnas(const QList<ParCampoValor>& lista) {
  QStringList c;
  for (const auto& p : lista) c << p.columna;
  return c.join(QLatin1Char(','));
}

QString literales(const QList<ParCampoValor>& lista) {
  QStringList c;
  for (const auto& p : lista) c << p.literal;
  return c.join(QLatin1Char(','));
}

}  // namespace

void AgregarCampoValor(const QString& Columna, QString& Dato, const QString& TipoDato, bool NuevaLista) {
  if (NuevaLista) {
    // The new list starts with one blank pair, which the code below fills through last().
    gCamposValores = {ParCampoValor{}};
  } else {
    if (gCamposValores.isEmpty()) subindiceFueraDeIntervalo();
    // The list can hold 32,767 pairs; adding one more raises the overflow error and leaves the
    // list unchanged.
    if (gCamposValores.size() >= kMaxEntradas) desbordamiento();
    gCamposValores.append(ParCampoValor{});
  }
  // Quotes go before the NULL test, so the text 'null' with its quotes also becomes the literal
  // Null. Removing them also keeps the data from ending a quoted literal early.
  Dato.remove(QLatin1Char('\''));
  ParCampoValor& ultimo = gCamposValores.last();
  ultimo.columna = Columna;
  if (Dato.toUpper() == QStringLiteral("NULL")) {
    ultimo.literal = QStringLiteral("Null");
    return;
  }
  ultimo.literal = data::SQLValue(QVariant(Dato), TipoDato);
}

void ArmarSentencia(QList<ParCampoValor>& ListaCampos, QStringList& ListaSentencias, const QString& NombreTabla,
                    bool EsUpdate, QString& Condicion, bool ConservarLista) {
  if (ListaCampos.isEmpty()) subindiceFueraDeIntervalo();
  QString sentencia;
  if (EsUpdate) {
    QStringList asignaciones;
    for (const auto& p : ListaCampos) asignaciones << p.columna + QStringLiteral(" = ") + p.literal;
    // The word is looked for anywhere in the condition and in any case. "Id = 3" becomes " WHERE
    // Id = 3", while "where Id = 3" stays as it is.
    if (!Condicion.contains(QStringLiteral("WHERE"), Qt::CaseInsensitive)) Condicion = QStringLiteral(" WHERE ") + Condicion;
    sentencia = QStringLiteral("UPDATE ") + NombreTabla + QStringLiteral(" SET ") + asignaciones.join(QLatin1Char(',')) +
                QLatin1Char(' ') + Condicion;
  } else {
    sentencia = QStringLiteral("INSERT INTO ") + NombreTabla + QStringLiteral(" (") + columnas(ListaCampos) +
                QStringLiteral(") VALUES (") + literales(ListaCampos) + QLatin1Char(')');
  }
  if (ListaSentencias.size() >= kMaxEntradas) desbordamiento();
  ListaSentencias.append(sentencia);
  // One blank pair remains, not an empty list. The first pair of the next statement has to be
  // added with NuevaLista, or the blank one stays in front and puts an empty column name into the
  // SQL.
  if (!ConservarLista) ListaCampos = {ParCampoValor{}};
}

void ArmarInsert(QString& TextoInsert, QList<ParCampoValor>& ListaCampos, bool VaciarLista) {
  if (ListaCampos.isEmpty()) subindiceFueraDeIntervalo();
  TextoInsert += QLatin1Char('(') + columnas(ListaCampos) + QStringLiteral(") VALUES (") + literales(ListaCampos) +
                 QLatin1Char(')');
  // Here the list ends up truly empty, so AgregarCampoValor without NuevaLista, or another build
  // from it, raises error 9.
  if (VaciarLista) ListaCampos.clear();
}

void GActualizarDatoScript(QStringList& ListaSentencias, bool& HuboError, int& ErrorNativo, bool IgnorarDuplicado,
                           bool IgnorarReferencia, QString& SentenciaEnviada, QString& DetalleError, bool MostrarMensaje) {
  HuboError = false;
  const QString cr(QLatin1Char('\r'));
  QString unidas;
  // Blank statements are skipped and the list itself is not changed. The caller has to empty it
  // before collecting another batch, or the same statements are sent again.
  for (const QString& s : ListaSentencias)
    if (!vbTrim(s).isEmpty()) unidas += cr + s;
  // With nothing to send only HuboError is set; ErrorNativo, SentenciaEnviada and DetalleError
  // keep the values the caller passed in.
  if (unidas.isEmpty()) return;

  const QString lote = QStringLiteral("BEGIN TRANSACTION ") + cr + cr + unidas + cr;
  SentenciaEnviada = lote;

  ConexionSQL& cn = conexionPrincipal();
  cn.ejecutar(lote);

  int nativo = 0;
  QString mensaje;
  // Reads the provider errors left by the last statement, if any, into the
  // out arguments.
  const auto leerErrores = [&](bool tolerables) {
    const QList<ErrorProveedor> errores = cn.errores();
    if (errores.isEmpty()) return;
    // The first provider error decides the native number, and so whether the failure is tolerated,
    // even when several came back.
    nativo = static_cast<int>(errores.first().nativo);
    HuboError = true;
    // Every provider error is reported, each on its own line.
    mensaje.clear();
    for (const auto& e : errores)
      mensaje += QString::number(e.nativo) + QStringLiteral(" : ") + e.descripcion + QStringLiteral("\r\n");
    DetalleError = mensaje;
    // A tolerated error still counts as an error and the batch is still rolled back. Emptying
    // mensaje only suppresses the prompt and leaves the recorded description without text. For
    // example, 2627 with IgnorarDuplicado gives HuboError true and ErrorNativo 2627, with just the
    // first description in DetalleError.
    if (tolerables && ((IgnorarDuplicado && nativo == 2627) || (IgnorarReferencia && nativo == 547))) {
      DetalleError = errores.first().descripcion;
      mensaje.clear();
    }
    // Cleared so that the next reading sees only what the following statement left.
    cn.limpiarErrores();
  };
  leerErrores(true);

  if (!HuboError) {
    cn.ejecutar(QStringLiteral("COMMIT TRANSACTION"));
    // A refused commit saved nothing: the batch failed, whatever its
    // statements said.
    leerErrores(false);
  }

  if (HuboError) {
    // The rollback has to come before GrabaAuxErr, which writes over the same main connection: a
    // row added inside the open transaction would be undone with the batch.
    cn.ejecutar(QStringLiteral("ROLLBACK TRANSACTION"));
    cn.limpiarErrores();
    QString proceso = plat::NombrePrograma();
    GrabaAuxErr(lote, proceso, nativo, mensaje);
    if (!vbTrim(mensaje).isEmpty() && MostrarMensaje)
      plat::MsgBox(mensaje, plat::vbCritical | plat::vbOKOnly, QStringLiteral("Aviso al Operador!"));
  }
  ErrorNativo = nativo;
}

void GrabaAuxErr(const QString& SentenciaError, QString& ProcesoError, int NumeroError, const QString& DescripcionError) {
  if (ProcesoError.isEmpty()) ProcesoError = plat::NombrePrograma();
  const QList<QPair<QString, QVariant>> fila = {
      {QStringLiteral("Proceso"), plat::NombrePrograma()},
      {QStringLiteral("fecha"), FormatearFecha(plat::now(), FmtFechaHora())},
      {QStringLiteral("Error"), NumeroError},
      {QStringLiteral("Descripcion"), largoFijo(DescripcionError, 250)},
      {QStringLiteral("sql"), OcultarClaves(SentenciaError)},
      {QStringLiteral("PC"), nombrePC()},
      {QStringLiteral("Usuario"), servicios().UsuarioSistema()},
  };
  conexionPrincipal().agregarFila(QStringLiteral("select  top 1 * from AUX_ERR  with(nolock) "), fila);
}

QString FmtFechaHora() { return QStringLiteral("dd/mm/yy hh:mm"); }
QString FmtFecha() { return QStringLiteral("dd/mm/yy"); }
QString FmtHora() { return QStringLiteral("hh:mm"); }

QString FormatearFecha(const QDateTime& momento, const QString& formato) {
  return plat::regional::formatDateTime(momento, formato);
}

QString AdaptarSQLOracle(const QString& SentenciaOriginal) {
  // The connection string decides: unless it contains "oracle" in any case, the statement comes
  // back untouched.
  if (!conexionPrincipal().cadenaConexion().contains(QStringLiteral("oracle"), Qt::CaseInsensitive))
    return SentenciaOriginal;
  if (contarPalabras(SentenciaOriginal) <= 1) {
    if (SentenciaOriginal.compare(QStringLiteral("LEN"), Qt::CaseInsensitive) == 0) return QStringLiteral("LENGTH");
    return SentenciaOriginal;
  }
  if (!SentenciaOriginal.contains(QStringLiteral("top "), Qt::CaseInsensitive)) return SentenciaOriginal;
  const qsizetype pos = SentenciaOriginal.indexOf(QStringLiteral("top"), 0, Qt::CaseInsensitive);
  const QString izquierda = SentenciaOriginal.left(pos);
  const QString resto = SentenciaOriginal.mid(pos + 3);
  const qsizetype estrella = resto.indexOf(QLatin1Char('*'));
  // The row count is whatever stands between TOP and the first asterisk, so without an asterisk it
  // cannot be found and error 5, "invalid procedure call or argument", is raised.
  if (estrella < 0) throw plat::vb::error(5, plat::NombrePrograma());
  const QString cantidad = resto.left(estrella);
  const QString cola = resto.mid(estrella + 1);
  // "SELECT top 10 * FROM T" splits into "SELECT ", " 10 " and " FROM T", and comes out as "SELECT
  // *  FROM T WHERE ROWNUM <=  10 ".
  return izquierda + QStringLiteral(" * ") + cola + QStringLiteral(" WHERE ROWNUM <= ") + cantidad;
}

QString FechaCorta(const QDate& d) { return plat::regional::shortDate(d); }
QString HoraLarga(const QTime& t) { return plat::regional::longTime(t); }
QString FechaGeneral(const QDateTime& m) { return plat::regional::generalDate(m); }

// A text that cannot be read as a date gives a null QDateTime, so callers test isValid() and
// expect no exception.
QDateTime LeerFechaRegional(const QString& texto) { return plat::regional::parseDateTime(texto).value_or(QDateTime()); }

}  // namespace session
