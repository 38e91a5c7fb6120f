/*
 * Loads the suite's shared settings at session start and works out the identity data of the
 * company or of one business unit. Settings, rows and the program name come through the installed
 * FuentesMasUsadas service, so the rules here touch no database themselves. CfgMasUsadas first
 * resets the table name and has the cache preloaded, then fills gMasUsadas() and a few fields of
 * data::gSesion(). Near its end it calls DatosEmpresa, which hands the VAT condition back through
 * the same shared values.
 */
#include "session/cfgmasusadas.h"
#include "platform/clock.h"
#include "platform/programa.h"

#include "platform/marvik.h"
#include "platform/vb.h"
#include "session/estado.h"
#include "session/finprograma.h"
#include "session/servicios.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>
#include <cstdlib>

namespace session {
namespace {

namespace vb = plat::vb;

// Does no trimming of its own: a caller that must accept blanks around the answer trims first, as
// the RazonSocialPorUneg and VALIDACODIGOBARRA reads do.
bool esSi(const QString& leido) { return vb::textEquals(leido, u"SI"); }

QString valorTexto(const QVariant& v) {
  const QVariant c = plat::gLibFunciones().ValorCampo(v);
  return c.toString();
}

// The "V_ModificaCPrecio" rule: False when the text, trimmed, is empty or
// when the text as read is "NO"; True otherwise.
bool reglaModifica(const QString& leido) { return !(vb::trim(leido).isEmpty() || vb::textEquals(leido, u"NO")); }

// A Boolean from a field value the way the language converts it; nothing
// when it does not convert (a Null, a text that is no truth value).
std::optional<bool> comoBooleano(const QVariant& v) {
  // An empty result lets the caller keep the setting it already has instead of taking a Null for
  // False.
  if (!v.isValid() || v.isNull()) return std::nullopt;
  switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::QString: return vb::toBool(v.toString());
    default: {
      bool ok = false;
      const double d = v.toDouble(&ok);
      if (!ok) return std::nullopt;
      // Zero is False and every other number True, so both 1 and -1 count as True.
      return d != 0.0;
    }
  }
}

// When the number does not convert, the empty result makes the caller keep its present colour.
std::optional<qint32> redondeoLargo(double valor) { return vb::toInt32(valor); }

}  // namespace

QString FuentesMasUsadas::NombrePrograma() { return plat::NombrePrograma(); }

MasUsadas& gMasUsadas() {
  // One instance serves the whole run. A later load writes over it without clearing it first, so a
  // field whose step is skipped keeps its earlier value.
  static MasUsadas m;
  return m;
}

bool EsProgramaDeVentas(const QString& nombrePrograma) {
  static const QStringList kProgramas = {QStringLiteral("FACTURACION"), QStringLiteral("FACTURADOR"),
                                         QStringLiteral("PUNTOVENTA"),  QStringLiteral("TPV"),
                                         QStringLiteral("VENTAS"),      QStringLiteral("PRESUPUESTOS"),
                                         QStringLiteral("REMITOS"),     QStringLiteral("PEDIDOS"),
                                         QStringLiteral("MOSTRADOR"),   QStringLiteral("CAJA")};
  QString n = vb::trim(nombrePrograma).toUpper();
  // The extension goes after the upper-casing, so "ventas.exe" becomes "VENTAS" and is found. The
  // match is on the whole name: "VENTAS2" is not in the list.
  if (n.endsWith(QStringLiteral(".EXE"))) n.chop(4);
  return kProgramas.contains(n);
}

plat::VbError DatosEmpresa(const QString& unidadNegocio, QString& nombre, QString& cuit, QString& inicioActividades,
                           QString& ingresosBrutos, QString& condicionIva, QString& puntoVenta, QString& domicilio) {
  FuentesMasUsadas& f = fuentesMasUsadas();
  MasUsadas& m = gMasUsadas();
  if (!unidadNegocio.isEmpty()) {
    // The lookup takes the four-character code, while the setting names further down use the
    // trimmed unit: "   1" leads to INICIO_ACTIVIDADES_UN_1.
    const QString codigo = plat::gLibFunciones().FormatoCodigo(unidadNegocio, 4);
    plat::VbError error;
    const std::optional<FilaUnidadNegocio> fila = f.UnidadNegocio(codigo, &error);
    // Leaves before any output or shared value has been changed.
    if (error.isError()) return error;
    if (fila) {
      nombre = valorTexto(fila->razonSocial);
      cuit = valorTexto(fila->cuit);
      const QString sufijo = vb::trim(unidadNegocio);
      // The tax number decides whether the unit has an identity of its own. Without it the name is
      // cleared along with the rest, so that the company's data below fill every field instead of
      // mixing with the unit's name.
      if (!cuit.isEmpty()) {
        // The trim matters: a key without a row reads as " ", which would not count as empty and
        // would block the fallback to the company's value.
        inicioActividades = vb::trim(f.Cfg(QStringLiteral("INICIO_ACTIVIDADES_UN_") + sufijo));
        ingresosBrutos = vb::trim(f.Cfg(QStringLiteral("INGRESOS_BRUTOS_UN_") + sufijo));
        condicionIva = vb::trim(f.Cfg(QStringLiteral("CONDICIONIVA_UN_") + sufijo));
        domicilio = vb::trim(f.Cfg(QStringLiteral("DOMICILIO_UN_") + sufijo));
      } else {
        nombre.clear();
        inicioActividades.clear();
        ingresosBrutos.clear();
        condicionIva.clear();
        domicilio.clear();
      }
      // Comes from the unit's row with or without a tax number, and has no company fallback.
      puntoVenta = vb::trim(valorTexto(fila->pdv));
    }
  }
  // Only empty fields are filled from the company's settings, so text the caller passed in, or the
  // unit supplied, stays.
  if (nombre.isEmpty()) nombre = f.Cfg(QStringLiteral("NOMBRE"));
  if (cuit.isEmpty()) cuit = f.Cfg(QStringLiteral("cuit"));
  if (condicionIva.isEmpty()) condicionIva = f.Cfg(QStringLiteral("CONDIVAEMPRESA"));
  if (inicioActividades.isEmpty()) inicioActividades = vb::trim(f.Cfg(QStringLiteral("INICIOACTIVIDADES")));
  if (ingresosBrutos.isEmpty()) ingresosBrutos = vb::trim(f.Cfg(QStringLiteral("NROINGRESOSBRUTOS")));
  // Street, number, floor and flat are joined with a double space before the floor: "Mitre",
  // "120", "2" and "B" give "Mitre 120  2 B".
  if (domicilio.isEmpty())
    domicilio = f.Cfg(QStringLiteral("CALLE")) + QLatin1Char(' ') + f.Cfg(QStringLiteral("NUMERO")) + QStringLiteral("  ") +
                f.Cfg(QStringLiteral("PISO")) + QLatin1Char(' ') + f.Cfg(QStringLiteral("Departamento"));

  m.gCondicionIvaTexto = condicionIva;
  long numeroError = 0;
  const std::optional<qint16> iva = vb::toInt16(condicionIva, &numeroError);
  // Type mismatch stands in when the conversion fails without giving a number. gCondicionIva then
  // keeps its earlier value.
  if (!iva) return vb::error(numeroError ? numeroError : vb::kErrTypeMismatch, QStringLiteral("DatosEmpresa"));
  m.gCondicionIva = *iva;
  return {};
}

void CfgMasUsadas(const QString& carpetaPrograma) {
  FuentesMasUsadas& f = fuentesMasUsadas();
  MasUsadas& m = gMasUsadas();
  data::SessionState& g = data::gSesion();
  auto cfg = [&f](const char* clave) { return f.Cfg(QString::fromLatin1(clave)); };

  // A fresh seed per session start, as the suite's shared module does.
  std::srand(static_cast<unsigned>(plat::now().time().msecsSinceStartOfDay()));
  // Must come before the preload and the first read, because the cache keys contain the table
  // name.
  g.gTablaConfig = QStringLiteral("ta_configuracion");
  f.PrecargarCache();

  m.gMostrarStockEnConsultas = esSi(cfg("MostrarStockenConsultas"));
  m.gTituloClientes = vb::trim(cfg("TituloClientes"));
  m.gTituloProveedores = vb::trim(cfg("TituloProveedores"));
  m.gArchivoDocTareas = carpetaPrograma + QStringLiteral("QXDOCTareas.vtq");
  m.gExigeClaveConsultaLike = esSi(cfg("EXIGECLAVECONSULTALIKEARTICULOS"));
  m.gUsaConsultaLike = esSi(cfg("UsaConsultaLike"));
  m.gCantidadDecimales = cfg("CantidadDecimales");
  g.gSSConfidencialidad = esSi(cfg("SS_CONFIDENCIALIDAD"));
  if (EsProgramaDeVentas(f.NombrePrograma())) {
    const QString ventas = cfg("CantidadDecimalesVentas");
    // Sales programs replace the general decimals only with a number above zero; a missing, blank
    // or "0" sales setting leaves the general one in force.
    if (plat::gLibFunciones().ValorNumerico(ventas) > 0) m.gCantidadDecimales = ventas;
  }
  m.gUsaMultiplesMonedas = esSi(cfg("UsaMultilesMonedas"));
  m.gUsaFacturaProforma = esSi(cfg("UsaFacturaProforma"));
  m.gUsaCCosto = esSi(cfg("USACCOSTO"));
  m.gUsaStockUdKg = esSi(cfg("USA_STK_STOCK_UDKG"));

  if (const std::optional<FilaUsuario> fila = f.FilaDeUsuario(g.gUsuarioSistema)) {
    m.gUNegocio = valorTexto(fila->uNegocio);
    // The user's row can switch the proforma invoice off but not on: it is looked at only when the
    // general setting is on, and a Null leaves that setting alone.
    if (m.gUsaFacturaProforma) {
      if (const auto v = comoBooleano(fila->verProforma)) m.gUsaFacturaProforma = *v;
    }
    m.gClasesPUsa = plat::gLibFunciones().QuitarCaracteres(vb::trim(valorTexto(fila->clasesPUsa)), QStringLiteral(","));
  }
  // Four characters wide, like the codes the business unit lookup takes.
  if (m.gUNegocio.isEmpty()) m.gUNegocio = QStringLiteral("   1");

  m.gUnidadMedidaM3 = vb::trim(cfg("UNIDADDEMEDIDA_M3"));
  m.gUnidadMedidaBL = vb::trim(cfg("UNIDADDEMEDIDA_BL"));
  m.gUnidadMedidaKG = vb::trim(cfg("UNIDADDEMEDIDA_KG"));
  if (const auto p = vb::toInt16(vb::val(cfg("PERIODO")))) m.gPeriodo = *p;
  m.gRazonSocialPorUneg = esSi(vb::trim(cfg("RazonSocialPorUneg")));
  m.gValidaCodigoBarra = esSi(vb::trim(cfg("VALIDACODIGOBARRA")));
  m.gCfgMasUsadasCargada = true;

  if (const auto c = redondeoLargo(plat::gLibFunciones().ValorNumerico(cfg("CFondo")))) g.gCFondo = *c;
  if (const auto c = redondeoLargo(plat::gLibFunciones().ValorNumerico(cfg("CLetra")))) g.gCLetra = *c;
  // Equal colours would hide text against its background, so a light blue and 0 pair is stored in
  // the configuration as well as the new background being set for this run.
  if (g.gCFondo == g.gCLetra) {
    f.GrabaCfg(QStringLiteral("CFondo"), QString::number(kCelesteClaro));
    f.GrabaCfg(QStringLiteral("CLetra"), QStringLiteral("0"));
    g.gCFondo = kCelesteClaro;
  }
  // Plain cyan, 16776960, is softened to 16774118 for this run only; nothing is stored.
  if (g.gCFondo == kCian) g.gCFondo = kCelesteClaro;
  // A background of 0, which is black, becomes light yellow. With CFondo 0 and CLetra 255 the two
  // differ, so this line alone applies and gives 15072511.
  if (g.gCFondo == 0) g.gCFondo = kAmarilloClaro;

  // Works the other way round from reglaModifica: a missing or blank value leaves the module on,
  // and only "NO" turns it off.
  m.gModuloOrdenDeTrabajo = !vb::textEquals(vb::trim(cfg("ModuloOrdenDeTrabajo")), u"NO");
  m.gVModificaCPrecio = reglaModifica(cfg("V_ModificaCPrecio"));
  m.gCModificaCPrecio = reglaModifica(cfg("C_ModificaCPrecio"));
  m.gMaderera = reglaModifica(cfg("MADERERA"));
  m.gMadTiras = vb::trim(cfg("MAD_TIRAS"));
  m.gMadP2 = vb::trim(cfg("MAD_P2"));
  m.gMadML = vb::trim(cfg("MAD_ML"));
  m.gMadM2 = vb::trim(cfg("MAD_M2"));
  m.gMadHojas = vb::trim(cfg("MAD_HOJAS"));
  m.gMadMLP2 = vb::trim(cfg("MAD_ML_P2"));
  m.gMadM2P2 = vb::trim(cfg("MAD_M2_P2"));
  m.gMadMLM2 = vb::trim(cfg("MAD_ML_M2"));
  m.gCuentaCtroDist = vb::trim(cfg("CuentaCtroDist"));
  m.gMaxDto = plat::gLibFunciones().ValorNumerico(vb::trim(cfg("MaxDto")));
  m.gMaxDtoProforma = plat::gLibFunciones().ValorNumerico(vb::trim(cfg("MaxDtoProforma")));
  m.gPideClaveStockNeg = reglaModifica(cfg("PideClave_StockNeg"));
  m.gPideClaveMarkUpBase = reglaModifica(cfg("PideClave_MarkUpBase"));
  m.gPideClaveLimiteCredito = reglaModifica(cfg("PideClave_LimiteCredito"));
  m.gSSBloqueoActivo = esSi(cfg("SS_BloqueoActivo"));
  m.gUtilizarFechaDia = esSi(cfg("UTILIZARFECHADIA"));
  m.gAsignacionAutomaticaLoteIng = esSi(cfg("AsignacionAutomaticaDeLoteING"));
  m.gAsignacionAutomaticaLoteIngOP = esSi(cfg("AsignacionAutomaticaDeLoteINGOP"));

  // The company's VAT condition is a first value, kept if the text DatosEmpresa leaves behind does
  // not convert.
  if (const auto c = vb::toInt16(vb::val(cfg("CONDIVAEMPRESA")))) m.gCondicionIva = *c;
  {
    // The outputs are dropped; the call is made for gCondicionIvaTexto. With CONDIVAEMPRESA "1"
    // and CONDICIONIVA_UN_1 "3", a unit 1 that has a tax number ends with 3.
    QString nombre, cuit, inicio, ingresos, condicion, pdv, domicilio;
    // A failure here (the lookup, a VAT condition that is no number) only
    // skips the call; the conversion below decides.
    (void)DatosEmpresa(m.gUNegocio, nombre, cuit, inicio, ingresos, condicion, pdv, domicilio);
  }
  if (const auto c = vb::toInt16(m.gCondicionIvaTexto)) m.gCondicionIva = *c;
  if (m.gCondicionIva == 0) m.gCondicionIva = 1;

  m.gTopDefault = cfg("Top_Default");
  // The trim catches the single blank of a key without a row as well as an empty text.
  if (vb::trim(m.gTopDefault).isEmpty()) m.gTopDefault = QStringLiteral("1000");
}

}  // namespace session

template <>
session::FuentesMasUsadas& plat::DefaultService<session::FuentesMasUsadas>::get() {
  // Until real sources are installed the base class answers: reads give empty texts and writes do
  // nothing, so a load ends with the defaults.
  static session::FuentesMasUsadas ninguna;
  return ninguna;
}
