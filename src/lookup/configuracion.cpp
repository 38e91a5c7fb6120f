/*
 * Reads the lookups' settings through an injected reader or, without one, the session's store, and
 * turns them into switches, captions and colours.
 */
#include "lookup/configuracion.h"

#include "platform/vb.h"
#include "session/cfg.h"

#include <QRegularExpression>

namespace vb = plat::vb;

namespace lookup {

namespace {
QString leer(const LectorCfg& cfg, const QString& clave) {
  return cfg ? cfg(clave) : session::Cfg(clave, nullptr, QStringLiteral("DATOS"));
}
}  // namespace

ConfigConsultas LeerConfigConsultas(const LectorCfg& cfg) {
  ConfigConsultas c;
  c.MuestraStock = leer(cfg, QStringLiteral("MostrarStockenConsultas"));
  for (int n = 0; n < 4; ++n) {
    const QString v = leer(cfg, QStringLiteral("Stk_Nivel%1").arg(n + 1));
    // Only an empty text becomes the number 0; a blank from a missing key stays text.
    c.StkNivel[n] = v.isEmpty() ? QVariant(qint32(0)) : QVariant(v);
  }
  c.UsaConsultaLike = vb::textEquals(leer(cfg, QStringLiteral("UsaConsultaLike")), u"SI");
  return c;
}

QString LeerTopConsArt(const LectorCfg& cfg) { return leer(cfg, QStringLiteral("TopConsArt")); }

QString TituloColumna(const QString& campo, bool sentenciaArticulos, const LectorCfg& cfg) {
  static const QRegularExpression precio(QStringLiteral("^PRECIO([1-8])$"), QRegularExpression::CaseInsensitiveOption);
  if (!sentenciaArticulos) return campo;
  // The pattern is anchored, so "PRECIO3" takes its caption from "NOM_PCLASE3" while "PRECIO10"
  // keeps its own name.
  const QRegularExpressionMatch m = precio.match(campo);
  if (!m.hasMatch()) return campo;
  return leer(cfg, QStringLiteral("NOM_PCLASE") + m.captured(1));
}

// The mask keeps the low 24 bits, so a value of -1 gives 0xFFFFFF.
unsigned ColorDeValor(const QVariant& v) { return unsigned(qint64(vb::val(v.toString())) & 0xFFFFFF); }

}  // namespace lookup
