/*
 * Supplies the fixture that remote delivery tests derive from, plus helpers that write, read, hash
 * and generate file contents. While a BancoRemoto lives, its guards put in-memory objects in place
 * of four services: configuration, time-outs, HTTP observer and FTP screen. Code under test takes
 * its settings from the map and reports to the two recorders, whose lists the test then inspects.
 * Rows must be filled, for instance by UsarServicio, before the code that reads them runs.
 */
#pragma once
// Test bed of remote delivery: private program and temporary folders (so
// ZQ_BACKUP.ini and the key file are the test's own), configuration rows
// from a map, scripted prompts, short HTTP time-outs, a record of every HTTP
// request and of what the FTP toast showed.

#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "support/entorno.h"
#include "support/scripted_prompter.h"
#include "remote/ajustes.h"
#include "remote/http.h"
#include "remote/kestarchivos.h"
#include "remote/pantallaftp.h"
#include "support/loopback_servers.h"
#include "support/qt_print.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QMap>

namespace remotetest {

class ConfigMapa final : public remote::Configuracion {
 public:
  QMap<QString, QString> filas;
  // A missing key yields one blank, not an empty string. The key is trimmed before the lookup, so
  // rows must be stored under trimmed names.
  QString CfgQX(const QString& clave) override { return filas.value(clave.trimmed(), QStringLiteral(" ")); }
};

class TiemposCortos final : public remote::PoliticaTiempos {
 public:
  remote::TiemposHttp estandar() const override { return {1000, 1000, 1500, 1500}; }
  remote::TiemposHttp subida() const override { return {1000, 1000, 2000, 2000}; }
};

class Observador final : public remote::ObservadorHttp {
 public:
  struct Vista {
    QByteArray cabecera;  // the request head as it went out
    QByteArray cuerpo;
    int estado = 0;
    QString textoEstado;
    bool error = false;
  };
  QList<Vista> vistas;
  void terminada(const remote::PeticionHttp& p, const remote::RespuestaHttp& r) override {
    // Keeps copies, so a view stays readable after the request and response are gone. The head
    // comes from the response, which holds what was sent, and the body from the request.
    vistas << Vista{r.cabecerasEnviadas, p.cuerpo, r.estado, r.textoEstado, !r.ok()};
  }
  QStringList lineas() const {
    QStringList l;
    for (const auto& v : vistas) l << QString::fromLatin1(v.cabecera.left(v.cabecera.indexOf("\r\n")));
    return l;
  }
};

class PantallaRegistro final : public remote::PantallaFTP {
 public:
  QStringList eventos;
  void actualizarAviso(const QString& c, const QString& t, const QString& i) override {
    eventos << QStringLiteral("aviso # ") + c + QStringLiteral(" # ") + t + QStringLiteral(" # ") + i;
  }
  void mostrarAviso() override { eventos << QStringLiteral("mostrar"); }
  void cerrarAviso() override { eventos << QStringLiteral("cerrar"); }
  // Kept apart from eventos, so the number of progress calls does not alter the event sequence.
  QList<QPair<qint64, qint64>> progreso;  // (maximo, valor) of every progress call
  void progresoAviso(qint64 maximo, qint64 valor) override { progreso << qMakePair(maximo, valor); }
  void textoProgresoAviso(const QString&) override {}
  void abrirVentanaFTP() override { eventos << QStringLiteral("abrirVentana"); }
  void cerrarVentanaFTP() override { eventos << QStringLiteral("cerrarVentana"); }
  void respuestaServidor(const QString& texto) override { eventos << QStringLiteral("respuesta # ") + texto; }
  QStringList titulos() const {
    QStringList t;
    for (const QString& e : eventos)
      if (e.startsWith(QStringLiteral("aviso # "))) t << e.section(QStringLiteral(" # "), 2, 2);
    // Splitting "aviso # c # t # i" at " # " makes t field 2, which holds as long as c does not
    // contain the separator itself.
    return t;
  }
};

// Returns lower-case hex, or nothing if the file cannot be opened; an empty file still has a
// 32-digit digest.
inline QByteArray Md5(const QString& ruta) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash h(QCryptographicHash::Md5);
  h.addData(&f);
  return h.result().toHex();
}

// A file that cannot be opened and an empty one both give an empty result.
inline QByteArray Leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void Escribir(const QString& ruta, const QByteArray& datos) {
  QFile f(ruta);
  // A fatal assertion needs a function returning void. It leaves only this helper, so the caller
  // goes on with the test marked as failed.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(datos);
}

// Bytes 0..n-1 of a fixed pseudo-random pattern.
inline QByteArray Patron(qsizetype n) {
  QByteArray b(n, Qt::Uninitialized);
  // The state must not start at 0, since the shifts and xors below would keep it there and every
  // byte would be 0. With a fixed start, a shorter pattern is a prefix of a longer one.
  quint32 x = 2463534242u;
  for (qsizetype i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b[i] = char(x & 0xFF);
  }
  return b;
}

inline const QString kUsuario = QStringLiteral("ftpkest-prueba");
inline const QString kClave = QStringLiteral("clave-prueba");
inline const QString kApiKey = QStringLiteral("clave-api-prueba");

class BancoRemoto : public ::testing::Test {
 protected:
  // The key file variable is set in the body, once dir exists to give the path. The session is
  // reset so that nothing from an earlier test carries over.
  BancoRemoto() : dir(true), cfgGuard(cfg), tiemposGuard(tiempos), obsGuard(obs), pantallaGuard(pantalla) {
    clave_.emplace("ZQ_KEY_FILE", dir.file(QStringLiteral("clave.key")));
    remote::ReiniciarSesionArchivos();
  }
  // Runs before the members are destroyed, so the replacements are still in place during the
  // reset.
  ~BancoRemoto() override { remote::ReiniciarSesionArchivos(); }

  // Points the file service at the fixture with the fixture's login.
  void UsarServicio(const testsupport::HttpFixture& f) {
    cfg.filas[QStringLiteral("KESTARCHIVOS_URL")] = f.baseUrl();
    cfg.filas[QStringLiteral("KESTARCHIVOS_USER")] = kUsuario;
    cfg.filas[QStringLiteral("KESTARCHIVOS_PASS")] = kClave;
    cfg.filas[QStringLiteral("KESTCORE_URL")] = f.baseUrl();
    cfg.filas[QStringLiteral("KESTCORE_BACKUP_APIKEY")] = kApiKey;
  }

  void GrabarSecreto(const QString& clave, const QString& valor) {
    ASSERT_TRUE(plat::GrabarValorInstalacion(QStringLiteral("Entrega/") + clave, plat::gLibFunciones().Encriptar(valor)));
  }

  // These objects are declared before the guards that refer to them, so they are built first and
  // destroyed last. Keep that order.
  testsupport::TempDir dir;
  ConfigMapa cfg;
  TiemposCortos tiempos;
  Observador obs;
  PantallaRegistro pantalla;
  plat::ScopedScriptedPrompter prompts;

 private:
  plat::ScopedService<remote::Configuracion> cfgGuard;
  plat::ScopedService<remote::PoliticaTiempos> tiemposGuard;
  plat::ScopedService<remote::ObservadorHttp> obsGuard;
  plat::ScopedService<remote::PantallaFTP> pantallaGuard;
  std::optional<testsupport::ScopedEnv> clave_;
};

}  // namespace remotetest
