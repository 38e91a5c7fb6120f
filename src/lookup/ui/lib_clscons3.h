#pragma once
// Lib_ClsCons3, the one entry point through which the suite asks the user
// to pick a record: from a table name (through its stored mask or its own
// columns) or a whole statement it builds the statement, shows the list or
// tree lookup window modally, and takes the user's choice back into its
// public variables. It also offers a check list, a single-choice menu and a
// picker over the lines of a text file, in the same list window.
//
// One instance is shared by the session (gConsulta(), created on first use
// with the session start's connection and mask settings); callers may make
// their own. Construction reads the stock colours, the stock switch and the
// F5 mode from the configuration store.

#include "lookup/configuracion.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace lookup {

class Lib_FrmCons3;
class Lib_FrmCons3Tree;

class Lib_ClsCons3 {
 public:
  explicit Lib_ClsCons3(const LectorCfg& cfg = {});

  QVariant StkNivel1, StkNivel2, StkNivel3, StkNivel4;
  QString MuestraStock;
  std::optional<QStringList> CmpsDevueltos = QStringList();
  std::optional<QStringList> Valores = QStringList();
  std::optional<QStringList> Cantidades;
  bool Checks = false;
  QVariant ValorDevuelto;
  QString gConnString;
  QString gRutaMascaraConsultas;
  bool gUsarMascarasConsultas = false;
  bool UsaCantidades = false;
  QString CampoDevuelto;

  // Pickers.
  QString CheckOpciones(const QString& Titulo, const QVariantList& Opc);
  QString MenuOpciones(const QString& Titulo, const QVariantList& Opc);
  QString ConsultaDesdeArchivo(const QString& Titulo, const QString& QueArchivo, const QString& Separador = {});
  void GrabaConsultaDefault() {}

  // The record lookup. `CmpsDevueltos` is emptied and set to none after the
  // window closes; `CampoBusqueda` and `Where` change as the statement is
  // built.
  void ConsultaSearch(const QString& sql, std::optional<QStringList>* CmpsDevueltos = nullptr, const QString& Clave = {},
                      QString* CampoBusqueda = nullptr, QString* Where = nullptr, const QString& SentenciaOpcional = {},
                      bool TreeView = false, const QString& ValoresDefault = {});

 private:
  // The list window over given rows; `textosAncho` are the texts whose
  // longest sets the window's width.
  QString picker(const QString& titulo, const QStringList& filas, const QList<bool>& marcas, bool casillas,
                 bool tomarValores, const QStringList& textosAncho);

  bool mUsaConsultaLike = false;
  LectorCfg cfg_;
};

// The session's shared lookup object, created on first use; each session
// start's connection and mask settings reach it (a later start for another
// database replaces them).
Lib_ClsCons3& gConsulta();

}  // namespace lookup
