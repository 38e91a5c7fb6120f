/*
 * Looks up, stores and decodes the passwords and defaults kept in the installation settings.
 * Reading and storing a database password share one path: the server is reduced by ObtieneIP, the
 * credentials group is parsed into entries, and server and base are compared in the same way.
 * Reads take a fresh copy of the settings on each call, while a store does its parsing and editing
 * inside the callback of plat::ModificarInstalacion. Stored passwords are decoded through one
 * helper that turns a failure into a warning and an empty string, so callers need no error
 * handling but cannot tell a failed decode from a missing value.
 */
#include "session/credenciales.h"

#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/vb.h"
#include "session/lineacomando.h"

#include "platform/inifile.h"
#include "session/finprograma.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace session {
namespace {

namespace vb = plat::vb;

const QString kGrupo = QStringLiteral("Credenciales");

// An empty stored value returns before decoding, so a setting that was never filled in raises no
// warning; only a value that is present and fails to decode is reported, with `que` naming it.
QString decodificar(const QString& codificado, const QString& que) {
  if (codificado.isEmpty()) return {};
  std::optional<QString> claro = plat::gLibFunciones().Desencriptar(codificado);
  if (!claro) {
    AvisarNoDecodificable(QStringLiteral("Credenciales"), que);
    return {};
  }
  return *claro;
}

// One stored credential: its index in the array and where its keys are.
struct Entrada {
  int indice = 0;
  QString servidor, base, password;
  QString clavePassword;  // the password key's name as written, when present
};

// The "Credenciales" array as QSettings lays it out ("size" and
// "<n>\Servidor", "<n>\Base", "<n>\Password"), every index found read.
struct Arreglo {
  QList<Entrada> entradas;  // by index
  // A new entry goes one past this number, so it must cover indexes that have keys as well as the
  // declared size.
  int mayor = 0;            // the largest index in use or declared
};

Arreglo leerArreglo(const QByteArray& ini) {
  // At most six digits are accepted, so toInt cannot overflow; "size" and other keys do not match
  // and are skipped.
  static const QRegularExpression clave(QStringLiteral("^(\\d{1,6})\\\\(Servidor|Base|Password)$"),
                                        QRegularExpression::CaseInsensitiveOption);
  Arreglo a;
  QMap<int, Entrada> porIndice;
  for (const QString& k : plat::iniKeys(ini, kGrupo)) {
    const auto m = clave.match(k);
    if (!m.hasMatch()) continue;
    const int i = m.captured(1).toInt();
    // Creates the entry on the first key seen for an index, so its three keys may come in any
    // order and some may be missing. The map also sorts the entries by index.
    Entrada& e = porIndice[i];
    e.indice = i;
    QString v = plat::iniValue(ini, kGrupo, k).value_or(QString());
    const QString campo = m.captured(2).toLower();
    // Files written by earlier versions (QSettings) double every backslash,
    // as in a named instance "PC1\\SQL"; no server or database name has two.
    if (campo != u"password") v.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    if (campo == u"servidor") e.servidor = v;
    else if (campo == u"base") e.base = v;
    else if (e.clavePassword.isEmpty()) {
      // The first password key found for an index wins, and its value and spelling are kept
      // together so that a later store rewrites the same key that is read here.
      e.password = v;
      e.clavePassword = k;
    }
  }
  a.entradas = porIndice.values();
  a.mayor = porIndice.isEmpty() ? 0 : porIndice.lastKey();
  const int declarado = plat::iniValue(ini, kGrupo, QStringLiteral("size")).value_or(QString()).toInt();
  // With entries 1, 2 and 5 and a declared size of 3 the result is 5; with entries 1 and 2 and a
  // size of 4 it is 4. A missing or non-numeric size counts as 0.
  a.mayor = std::max(a.mayor, declarado);
  return a;
}

// Only the stored side is trimmed here; callers pass `host` and `nombre` already trimmed.
bool coincide(const Entrada& e, const QString& host, const QString& nombre) {
  return vb::textEquals(vb::trim(e.base), nombre) && vb::textEquals(vb::trim(e.servidor), host);
}

}  // namespace

void AvisarProblemaClave(const QString& rutina, const QString& mensaje) {
  RegistrarEnLogErrores(rutina, mensaje);
  // An unattended run has nobody to show it to: whoever reads its output
  // must see it too.
  std::fprintf(stderr, "%s: %s\n", rutina.toLocal8Bit().constData(), mensaje.toLocal8Bit().constData());
  std::fflush(stderr);
}

void AvisarNoDecodificable(const QString& rutina, const QString& que) {
  // The key file's own problem when it has one, otherwise a key that is not
  // the one the value was encoded with.
  const std::optional<QString> problema = plat::passwordKeyProblem();
  // Both values go into one arg call, so a percent sequence inside `que` is not taken for a
  // placeholder.
  AvisarProblemaClave(rutina, QStringLiteral("No se puede descifrar %1: %2")
                                  .arg(que, problema.value_or(
                                                QStringLiteral("el valor no corresponde a la clave %1 (¿se reemplazó el "
                                                               "archivo de clave?); restaure la clave o vuelva a guardar "
                                                               "la contraseña")
                                                    .arg(plat::passwordKeyFile()))));
}

QString PasswordBaseDatos(const QString& servidor, const QString& base) {
  const QString host = vb::trim(ObtieneIP(servidor));
  const QString nombre = vb::trim(base);
  plat::VbError error;
  const std::optional<QByteArray> ini = plat::ContenidoInstalacion(&error);
  if (!ini) {
    RegistrarEnLogErrores(QStringLiteral("Credenciales"), error.description);
    return {};
  }
  // The lowest matching index decides: its password is returned even when empty or undecodable,
  // and later duplicates are not tried.
  for (const Entrada& e : leerArreglo(*ini).entradas)
    if (coincide(e, host, nombre))
      return decodificar(e.password, QStringLiteral("la contraseña guardada de %1 en %2").arg(nombre, host));
  return {};
}

bool GrabarPasswordBaseDatos(const QString& servidor, const QString& base, const QString& password, QString* error) {
  QString codificado;
  try {
    // Encoding comes before the settings are touched, so a key problem leaves them unchanged.
    codificado = plat::gLibFunciones().Encriptar(password);
  } catch (const plat::LibError& e) {
    AvisarProblemaClave(QStringLiteral("Credenciales"), e.error.description);
    if (error) *error = e.error.description;
    return false;
  }
  const QString host = vb::trim(ObtieneIP(servidor));
  const QString nombre = vb::trim(base);
  plat::VbError fallo;
  const bool ok = plat::ModificarInstalacion(
      [&](const QByteArray& ini, bool, QString* why) -> std::optional<QByteArray> {
        if (auto problema = plat::iniProblem(ini)) {
          *why = *problema;
          return std::nullopt;
        }
        // Parsed from the content handed to this callback, so the indexes match the text being
        // edited.
        const Arreglo a = leerArreglo(ini);
        std::optional<QByteArray> out = ini;
        // After one failed edit `out` stays empty and the remaining edits do nothing, so a partly
        // built entry is never returned for writing.
        auto poner = [&](const QString& k, const QString& v) {
          if (out) out = plat::withIniValue(*out, kGrupo, k, v);
        };
        bool reemplazada = false;
        // Every matching entry is updated, not just the first, so duplicates do not keep an old
        // password.
        for (const Entrada& e : a.entradas) {
          if (!coincide(e, host, nombre)) continue;
          poner(e.clavePassword.isEmpty() ? QStringLiteral("%1\\Password").arg(e.indice) : e.clavePassword, codificado);
          reemplazada = true;
        }
        if (!reemplazada) {
          // With a highest index of 5 the new keys start with "6\" and size becomes 6; with no
          // entries and no size, numbering starts at 1.
          const int n = a.mayor + 1;
          poner(QStringLiteral("%1\\Servidor").arg(n), host);
          poner(QStringLiteral("%1\\Base").arg(n), nombre);
          poner(QStringLiteral("%1\\Password").arg(n), codificado);
          poner(QStringLiteral("size"), QString::number(n));
        }
        if (!out) *why = QStringLiteral("el servidor o la base no se pueden guardar tal cual");
        return out;
      },
      &fallo);
  if (!ok) {
    RegistrarEnLogErrores(QStringLiteral("Credenciales"), fallo.description);
    if (error) *error = fallo.description;
  }
  return ok;
}

QString PasswordPorDefecto() {
  return decodificar(plat::ValorInstalacion(QStringLiteral("Conexion/PasswordPorDefecto")).toString(),
                     QStringLiteral("Conexion/PasswordPorDefecto"));
}

QString NombreBaseEstadisticas() {
  const QString v = vb::trim(plat::ValorInstalacion(QStringLiteral("Instalacion/BaseEstadisticas")).toString());
  return v.isEmpty() ? QStringLiteral("QX_ESTADISTICAS") : v;
}

QString LoginSupervisor() {
  return vb::trim(plat::ValorInstalacion(QStringLiteral("Instalacion/LoginSupervisor")).toString());
}

DefectosCentral LeerDefectosCentral() {
  auto valor = [](const char* clave) { return plat::ValorInstalacion(QLatin1String(clave)).toString(); };
  DefectosCentral d;
  d.servidor = valor("Central/Servidor");
  d.servidor1 = valor("Central/Servidor1");
  d.base = valor("Central/Base");
  d.usuario = valor("Central/Usuario");
  // A failed decode leaves only this field empty; the other defaults are still returned.
  d.password = decodificar(valor("Central/Password"), QStringLiteral("Central/Password"));
  // A list, comma-separated.
  for (const QString& r : valor("Central/DireccionesRetiradas").split(QLatin1Char(',')))
    if (!r.trimmed().isEmpty()) d.retiradas.append(r.trimmed());
  return d;
}

}  // namespace session
