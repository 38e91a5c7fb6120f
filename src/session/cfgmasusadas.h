#pragma once
// The settings the suite reads most often, loaded once per session start
// from the application database's configuration table into shared values,
// and the company's (or business unit's) identity data.

#include "platform/servicio.h"
#include "platform/vberror.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace session {

// Colours as the suite keeps them (red in the lowest byte).
inline constexpr qint32 kCelesteClaro = 16774118;   // RGB(230, 243, 255)
inline constexpr qint32 kAmarilloClaro = 15072511;  // RGB(255, 252, 229)
inline constexpr qint32 kCian = 16776960;

struct MasUsadas {
  bool gMostrarStockEnConsultas = false;
  QString gTituloClientes;
  QString gTituloProveedores;
  QString gArchivoDocTareas;
  bool gExigeClaveConsultaLike = false;
  bool gUsaConsultaLike = false;
  QString gCantidadDecimales;
  bool gUsaMultiplesMonedas = false;
  bool gUsaFacturaProforma = false;
  bool gUsaCCosto = false;
  bool gUsaStockUdKg = false;
  QString gUNegocio;
  QString gClasesPUsa;
  QString gUnidadMedidaM3, gUnidadMedidaBL, gUnidadMedidaKG;
  qint16 gPeriodo = 0;
  bool gRazonSocialPorUneg = false;
  bool gValidaCodigoBarra = false;
  bool gCfgMasUsadasCargada = false;
  bool gModuloOrdenDeTrabajo = false;
  bool gVModificaCPrecio = false, gCModificaCPrecio = false, gMaderera = false;
  QString gMadTiras, gMadP2, gMadML, gMadM2, gMadHojas, gMadMLP2, gMadM2P2, gMadMLM2;
  QString gCuentaCtroDist;
  double gMaxDto = 0;
  double gMaxDtoProforma = 0;
  bool gPideClaveStockNeg = false, gPideClaveMarkUpBase = false, gPideClaveLimiteCredito = false;
  bool gSSBloqueoActivo = false;
  bool gUtilizarFechaDia = false;
  bool gAsignacionAutomaticaLoteIng = false;
  bool gAsignacionAutomaticaLoteIngOP = false;
  qint16 gCondicionIva = 0;
  QString gCondicionIvaTexto;
  QString gTopDefault;
};

// The values of the last load, kept for the run.
MasUsadas& gMasUsadas();

// The application user's row of ta_usuarios.
struct FilaUsuario {
  QVariant uNegocio;     // UNegocio
  QVariant verProforma;  // verproforma
  QVariant clasesPUsa;   // CLASEPUSA
};

// A business unit's row of v_ta_unidadNegocio.
struct FilaUnidadNegocio {
  QVariant razonSocial;  // razon_social
  QVariant cuit;         // Cuit
  QVariant pdv;          // PDV
};

// Where the loader reads and writes (plat::Service<FuentesMasUsadas>).
// The base class reads and writes nothing (no configuration yet); the
// session start installs the sources on the main connection through the
// configuration store for the run (ServiciosSesion,
// session/verificaconexion.h); tests install their own.
class FuentesMasUsadas {
 public:
  virtual ~FuentesMasUsadas() = default;
  // Cfg of the key in any group: " " when the key has no row.
  virtual QString Cfg(const QString& clave) { return {}; }
  // GrabaCfg of the key in the group "DATOS".
  virtual void GrabaCfg(const QString& clave, const QString& valor) {}
  // The configuration cache's forced preload.
  virtual void PrecargarCache() {}
  // The user's row; nothing when there is none or it cannot be read.
  virtual std::optional<FilaUsuario> FilaDeUsuario(const QString& usuario) { return std::nullopt; }
  // The business unit's row by its four-character code; nothing when none.
  // A failed lookup comes back as an error.
  virtual std::optional<FilaUnidadNegocio> UnidadNegocio(const QString& codigo, plat::VbError* error) {
    return std::nullopt;
  }
  // The running program's executable name.
  virtual QString NombrePrograma();
};

inline FuentesMasUsadas& fuentesMasUsadas() { return plat::Service<FuentesMasUsadas>::get(); }

// Loads every most-used setting. `carpetaPrograma` ends in one separator.
// Resets the configuration-table name to "ta_configuracion". Failing steps
// are skipped.
void CfgMasUsadas(const QString& carpetaPrograma);

// The company's identity data, or the business unit's when one is given and
// registered. The outputs work in and out. Sets gCondicionIvaTexto and
// gCondicionIva; a VAT condition that is no number comes back as the error
// (13), after gCondicionIvaTexto has been set.
plat::VbError DatosEmpresa(const QString& unidadNegocio, QString& nombre, QString& cuit, QString& inicioActividades,
                           QString& ingresosBrutos, QString& condicionIva, QString& puntoVenta, QString& domicilio);

// The ten sales and invoicing programs whose decimals come from
// "CantidadDecimalesVentas" (executable names, upper case, without ".EXE").
bool EsProgramaDeVentas(const QString& nombrePrograma);

}  // namespace session
