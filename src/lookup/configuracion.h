#pragma once
// The configuration the record lookups read: the stock colours and switch,
// the F5 search mode, the row limit and the price-column captions. Each is
// read from the configuration store (any group); a missing key reads as one
// blank, a closed main connection as an empty text.

#include <QString>
#include <QVariant>

#include <functional>

namespace lookup {

struct ConfigConsultas {
  QVariant StkNivel[4];          // text of "Stk_Nivel1".."4"; the whole number 0 when that text is empty
  QString MuestraStock;          // "MostrarStockenConsultas" as read
  bool UsaConsultaLike = false;  // "UsaConsultaLike" equals "SI", letter case ignored
};

using LectorCfg = std::function<QString(const QString& clave)>;

// Reads them through `cfg` (the store's Cfg when not given).
ConfigConsultas LeerConfigConsultas(const LectorCfg& cfg = {});
// "TopConsArt" as read.
QString LeerTopConsArt(const LectorCfg& cfg = {});
// The caption of "PRECIO1".."PRECIO8" on an article statement: the configured
// "NOM_PCLASE1".."8"; any other field keeps its name.
QString TituloColumna(const QString& campo, bool sentenciaArticulos, const LectorCfg& cfg = {});
// A stock colour value as a colour number (red in the low byte).
unsigned ColorDeValor(const QVariant& v);

}  // namespace lookup
