#include "console/login.h"

#include "console/textos.h"
#include "data/db_dll.h"
#include "platform/folders.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/textfile.h"
#include "platform/vb.h"
#include "session/credenciales.h"
#include "session/scriptrunner.h"

#include <QFile>

namespace console {

QString CarpetaScriptLogin() {
  QString carpeta = qEnvironmentVariable("TEMP");
  if (plat::vb::trim(carpeta).isEmpty()) carpeta = plat::gLibSistema().CarpetaTemporal();
  return plat::gLibFunciones().BarraFinal(carpeta);
}

QString RegistrarUsuario(const QString& nombre) {
  const QString ruta = CarpetaScriptLogin() + QStringLiteral("CDB7.SQL");
  const QString password = NuevaClaveLogin();
  QStringList lineas = ScriptLogin(nombre, password);
  plat::VbError e;
  QFile::remove(ruta);
  // Created private before the password goes in.
  QFile nuevo(ruta);
  if (nuevo.open(QIODevice::WriteOnly)) {
    nuevo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    nuevo.close();
  }
  if (!plat::writeLines(ruta, lineas, &e)) {
    const QString numero = e.number < 0 ? QString::number(e.number) : QLatin1Char(' ') + QString::number(e.number);
    plat::MsgBox(QStringLiteral("SQL Server start failed.  \rSQL-DMO error:  ") + numero + QLatin1Char(' ') +
                     e.description,
                 plat::vbOKOnly, QString());
    return {};
  }
  bool autorizado = false;
  session::EjecutarScript(ruta, nullptr, QString(), autorizado, false);
  QFile::remove(ruta);
  session::GrabarPasswordBaseDatos(data::DBPrincipal().gServidor, nombre, password);
  return password;
}

}  // namespace console
