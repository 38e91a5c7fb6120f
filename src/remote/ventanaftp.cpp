/*
 * Formats the attribute and seconds texts of the FTP window and loads or saves its last connection
 * in the user's settings store. The password passes through gLibFunciones() in both directions.
 */
#include "remote/ventanaftp.h"

#include "platform/marvik.h"

#include <QLocale>
#include <QSettings>

namespace remote {

QString AtributosFila(const cDirItem& it) {
  const std::pair<bool, const char*> marcas[] = {{it.Archive, " A "},  {it.Compressed, " C "}, {it.Directory, " D "},
                                                 {it.Hidden, " H "},   {it.Normal, " N "},     {it.Offline, " O "},
                                                 {it.ReadOnly, " R "}, {it.System, " S "},     {it.Temporary, " T "}};
  QString t;
  // Each flag keeps its own position, so the text is 27 characters long whatever is set: a hidden
  // directory has " D " third and " H " fourth.
  for (const auto& [activo, marca] : marcas) t += activo ? QLatin1String(marca) : QLatin1String(" - ");
  return t;
}

// The English locale fixes the separators whatever the workstation uses: 1234.5 gives "1,234.50".
QString SegundosTexto(double segundos) { return QLocale(QLocale::English).toString(segundos, 'f', 2); }

ConexionFtpGuardada LeerConexionFtp() {
  QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("DEZADEridozu"));
  s.beginGroup(QStringLiteral("Settings"));
  ConexionFtpGuardada c;
  c.servidor = s.value(QStringLiteral("Server")).toString();
  c.usuario = s.value(QStringLiteral("User")).toString();
  const QString guardada = s.value(QStringLiteral("Password")).toString();
  c.clave = plat::gLibFunciones().Desencriptar(guardada).value_or(guardada);
  return c;
}

bool GrabarConexionFtp(const ConexionFtpGuardada& c) {
  QString codificada;
  try {
    // Encoding comes before the store is touched, so a failure leaves the earlier connection
    // whole.
    codificada = plat::gLibFunciones().Encriptar(c.clave);
  } catch (const plat::LibError&) {
    return false;
  }
  QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("DEZADEridozu"));
  s.beginGroup(QStringLiteral("Settings"));
  s.setValue(QStringLiteral("Server"), c.servidor);
  s.setValue(QStringLiteral("User"), c.usuario);
  s.setValue(QStringLiteral("Password"), codificada);
  // QSettings may delay its writes; sync() forces them out so that status() reports their real
  // outcome.
  s.sync();
  return s.status() == QSettings::NoError;
}

}  // namespace remote
