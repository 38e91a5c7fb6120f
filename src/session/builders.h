#pragma once
// Statement builders for writing rows without hand-made SQL: a shared list
// of column/literal pairs becomes an INSERT or UPDATE in a shared statement
// list, and the batch runner sends the whole list as one transaction,
// recording a failed batch in AUX_ERR. Beside them: the fixed date and time
// formats of the suite and the Oracle rewrite of two SQL forms.
//
// Errors that the suite's code raises to its caller (a list used after it
// was emptied, more than 32,767 entries, a TOP without "*") are thrown as
// plat::VbError.

#include "platform/vberror.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace session {

struct ParCampoValor {
  QString columna;
  QString literal;  // ready for the statement: "Null", a quoted text, a number
};

// The shared pair list and statement list (empty at start).
extern QList<ParCampoValor> gCamposValores;
extern QStringList gSentencias;

// Adds one pair; with NuevaLista the list starts afresh. Single quotes are
// removed from Dato (the caller's variable too); "NULL" in any case gives
// the literal Null; otherwise the literal follows TipoDato ("'" quoted, "@"
// a number, anything else the text as it stands).
void AgregarCampoValor(const QString& Columna, QString& Dato, const QString& TipoDato, bool NuevaLista);

// Builds "UPDATE t SET a = 1,b = 'x' <cond>" (a condition without WHERE
// gets " WHERE " in front, in the caller's variable too) or
// "INSERT INTO t (a,b) VALUES (1,'x')", appends it to ListaSentencias and,
// unless ConservarLista, leaves ListaCampos with one empty pair.
void ArmarSentencia(QList<ParCampoValor>& ListaCampos, QStringList& ListaSentencias, const QString& NombreTabla,
                    bool EsUpdate, QString& Condicion, bool ConservarLista);

// Appends "(a,b) VALUES (1,'x')" to TextoInsert; VaciarLista empties the list.
void ArmarInsert(QString& TextoInsert, QList<ParCampoValor>& ListaCampos, bool VaciarLista);

// Runs the non-blank statements as one transaction on the main connection.
// A batch with provider errors is rolled back and recorded in AUX_ERR; the
// message goes to the operator when MostrarMensaje, unless the first error
// is a tolerated duplicate key (2627) or reference (547).
void GActualizarDatoScript(QStringList& ListaSentencias, bool& HuboError, int& ErrorNativo, bool IgnorarDuplicado,
                           bool IgnorarReferencia, QString& SentenciaEnviada, QString& DetalleError, bool MostrarMensaje);

// Adds one row to AUX_ERR; a failure is skipped silently.
void GrabaAuxErr(const QString& SentenciaError, QString& ProcesoError, int NumeroError, const QString& DescripcionError);

// The fixed formats, as format strings ("dd/mm/yy hh:mm", "dd/mm/yy", "hh:mm").
QString FmtFechaHora();
QString FmtFecha();
QString FmtHora();
// A date and time written in one of those formats with the workstation's
// separators.
QString FormatearFecha(const QDateTime& momento, const QString& formato);

// The statement for the main connection: on Oracle, a lone "LEN" becomes
// "LENGTH" and "TOP n *" becomes "* ... WHERE ROWNUM <= n".
QString AdaptarSQLOracle(const QString& SentenciaOriginal);

// The workstation's regional date forms (the suite runs day-first).
QString FechaCorta(const QDate& d);        // short date
QString HoraLarga(const QTime& t);         // long time
QString FechaGeneral(const QDateTime& m);  // short date and long time
// A text read as a date (and optional time) under the regional settings.
QDateTime LeerFechaRegional(const QString& texto);

}  // namespace session
