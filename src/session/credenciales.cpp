#include "session/credenciales.h"

#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/vb.h"
#include "session/lineacomando.h"

#include <QSettings>

namespace session {
namespace {

namespace vb = plat::vb;

const QString kGrupo = QStringLiteral("Credenciales");

QString decodificar(const QString& codificado) {
  if (codificado.isEmpty()) return {};
  return plat::gLibFunciones().Desencriptar(codificado).value_or(QString());
}

}  // namespace

QString PasswordBaseDatos(const QString& servidor, const QString& base) {
  const QString host = vb::trim(ObtieneIP(servidor));
  const QString nombre = vb::trim(base);
  QSettings ini(plat::RutaInstalacion(), QSettings::IniFormat);
  const int n = ini.beginReadArray(kGrupo);
  QString resultado;
  for (int i = 0; i < n; ++i) {
    ini.setArrayIndex(i);
    if (vb::textEquals(vb::trim(ini.value(QStringLiteral("Base")).toString()), nombre) &&
        vb::textEquals(vb::trim(ini.value(QStringLiteral("Servidor")).toString()), host)) {
      resultado = decodificar(ini.value(QStringLiteral("Password")).toString());
      break;
    }
  }
  ini.endArray();
  return resultado;
}

bool GrabarPasswordBaseDatos(const QString& servidor, const QString& base, const QString& password) {
  QString codificado;
  try {
    codificado = plat::gLibFunciones().Encriptar(password);
  } catch (const plat::LibError&) {
    return false;
  }
  const QString host = vb::trim(ObtieneIP(servidor));
  const QString nombre = vb::trim(base);
  QSettings ini(plat::RutaInstalacion(), QSettings::IniFormat);
  struct Entrada {
    QString servidor, base, password;
  };
  QList<Entrada> entradas;
  const int n = ini.beginReadArray(kGrupo);
  for (int i = 0; i < n; ++i) {
    ini.setArrayIndex(i);
    entradas.append({ini.value(QStringLiteral("Servidor")).toString(), ini.value(QStringLiteral("Base")).toString(),
                     ini.value(QStringLiteral("Password")).toString()});
  }
  ini.endArray();
  bool reemplazada = false;
  for (Entrada& e : entradas) {
    if (vb::textEquals(vb::trim(e.base), nombre) && vb::textEquals(vb::trim(e.servidor), host)) {
      e.password = codificado;
      reemplazada = true;
    }
  }
  if (!reemplazada) entradas.append({host, nombre, codificado});
  ini.beginWriteArray(kGrupo, int(entradas.size()));
  for (int i = 0; i < entradas.size(); ++i) {
    ini.setArrayIndex(i);
    ini.setValue(QStringLiteral("Servidor"), entradas[i].servidor);
    ini.setValue(QStringLiteral("Base"), entradas[i].base);
    ini.setValue(QStringLiteral("Password"), entradas[i].password);
  }
  ini.endArray();
  ini.sync();
  return ini.status() == QSettings::NoError;
}

QString PasswordPorDefecto() {
  return decodificar(plat::ValorInstalacion(QStringLiteral("Conexion/PasswordPorDefecto")).toString());
}

QString NombreBaseEstadisticas() {
  const QString v = vb::trim(plat::ValorInstalacion(QStringLiteral("Instalacion/BaseEstadisticas")).toString());
  return v.isEmpty() ? QStringLiteral("KEST_ESTADISTICAS") : v;
}

QString LoginSupervisor() {
  return vb::trim(plat::ValorInstalacion(QStringLiteral("Instalacion/LoginSupervisor")).toString());
}

DefectosCentral LeerDefectosCentral() {
  const QSettings ini(plat::RutaInstalacion(), QSettings::IniFormat);
  DefectosCentral d;
  d.servidor = ini.value(QStringLiteral("Central/Servidor")).toString();
  d.servidor1 = ini.value(QStringLiteral("Central/Servidor1")).toString();
  d.base = ini.value(QStringLiteral("Central/Base")).toString();
  d.usuario = ini.value(QStringLiteral("Central/Usuario")).toString();
  d.password = decodificar(ini.value(QStringLiteral("Central/Password")).toString());
  d.retiradas = ini.value(QStringLiteral("Central/DireccionesRetiradas")).toStringList();
  return d;
}

}  // namespace session
