/*
 * Brings the session up: a parameter string is parsed into the session values, the main connection
 * is opened, settings are loaded and the application login is checked. Opening and login sit in
 * one loop, because the operator may choose another database in the access dialog and everything
 * must then be done again for it. The state is shared through the global main connection and
 * session objects. The adapter classes near the end hand these functions to other layers as
 * services, installed while a ServiciosSesion lives.
 */
#include "session/verificaconexion.h"

#include "data/db_dll.h"
#include "platform/folders.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/vb.h"
#include "session/avisos.h"
#include "session/cfg.h"
#include "session/cfgmasusadas.h"
#include "session/cfgsql.h"
#include "session/conexionqx.h"
#include "session/credenciales.h"
#include "session/entrada.h"
#include "session/estado.h"
#include "session/fileutil.h"
#include "session/finprograma.h"
#include "session/instancia.h"
#include "session/lineacomando.h"
#include "session/servicios.h"
#include "session/usuariovalido.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace session {
namespace {

namespace vb = plat::vb;

// 0xFFFFFF, every colour channel at 255, so the byte order of the channels makes no difference.
constexpr qint32 kBlanco = 16777215;

// The path of the program can be asked for only while an application object exists; without one
// the fixed name is shown.
QString nombreEjecutable() {
  if (QCoreApplication::instance()) return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  return QStringLiteral("ZQ_BACKUP");
}

// The last connection of the INI file as a session parameter string.
QString lineaUltimaConexion() {
  const plat::ArchivoIni& ini = plat::gLibIni();
  const plat::Sistema& sis = plat::gLibSistema();
  // The section joins computer and user in capitals with the suffix straight after: computer
  // "caja1" and user "ana" read the section "CAJA1|ANABaseDeDatos".
  const QString seccion = sis.NombrePC().toUpper() + QLatin1Char('|') + sis.UsuarioPC().toUpper() +
                          QStringLiteral("BaseDeDatos");
  const QString archivo = QStringLiteral("RB774pz.INI");
  // A value that cannot be decoded becomes empty. That differs from a missing entry, for which the
  // defaults below are used.
  auto decodificado = [](const QString& v) { return plat::gLibFunciones().Desencriptar(v).value_or(QString()); };
  QString servidor = ini.LeerIni(archivo, seccion, QStringLiteral("Servidor"), QString());
  QString base = ini.LeerIni(archivo, seccion, QStringLiteral("DbName"), QString());
  const QString usuarioCod = ini.LeerIni(archivo, seccion, QStringLiteral("Usuario"), QString());
  const QString claveCod = ini.LeerIni(archivo, seccion, QStringLiteral("UserPassWord"), QString());
  QString usuario = usuarioCod.isEmpty() ? QStringLiteral("Brendor") : decodificado(usuarioCod);
  QString clave = claveCod.isEmpty() ? PasswordPorDefecto() : decodificado(claveCod);
  // The separator is taken out after decoding, since a decoded value may contain it as well.
  for (QString* v : {&servidor, &base, &usuario, &clave}) v->remove(QLatin1Char('|'));
  return QStringLiteral("@server=") + servidor + QStringLiteral("; @dbname= ") + base + QStringLiteral("; @usuario= ") +
         usuario + QStringLiteral("; @Password= ") + clave + QStringLiteral("; @ParametroAdicional=; @Caja=1;kest@");
}

void cerrarCartel() { avisos().CartelCerrar(); }

// Does not return, and its callers count on that: after a failed opening or a cancelled dialog the
// code goes straight on as if all were well. The banner is closed first, while the program can
// still do it.
[[noreturn]] void terminarSesion(const QString& motivo) {
  cerrarCartel();
  TerminarPrograma(kSalidaErrorSesion, motivo, QStringLiteral("VerificaConexion"));
}

// The lookups' set-up and the most-used settings for the open database.
void prepararBase(const QString& carpeta) {
  // Runs for the open database, and again after another one is opened, since the default database,
  // the lookups' connection string and the settings all belong to the connection in use.
  data::DB_Dll& db = data::DBPrincipal();
  plat::gLibEntorno().AsignarCarpeta(carpeta);
  db.gCnn.setDefaultDatabase(db.gDBName);
  PreparacionConsultas& c = gConsultaSesion();
  c.gConnString = db.gConnString;
  c.gUsarMascarasConsultas = true;
  c.gRutaMascaraConsultas = carpeta + QStringLiteral("consultas.vtq");
  // An existing mask file is left as it is; the defaults are written only where there is none.
  if (!QFileInfo::exists(c.gRutaMascaraConsultas)) plat::Service<MascarasConsultas>::get().Crear(c.gRutaMascaraConsultas);
  CfgMasUsadas(carpeta);
}

}  // namespace

// One object for the whole run, created on the first call; the start-up fills it and later callers
// get the same reference.
PreparacionConsultas& gConsultaSesion() {
  static PreparacionConsultas c;
  return c;
}

// Returns only with an accepted login. Each pass of the loop opens the connection if asked to,
// prepares it and checks the login; a further pass happens only when the dialog names another
// database or server. Cancelling, a third wrong answer and a failed opening end the program
// instead of returning.
void VerificaConexion(bool ultimoValor, const QString& lineaComando, QString& connString, long lCursor) {
  data::DB_Dll& db = data::DBPrincipal();
  data::SessionState& g = data::gSesion();
  const float inicio = Timer();
  LogPerf(QStringLiteral("VerificaConexion inicio"), inicio,
          QStringLiteral("UltimoValor=") + (ultimoValor ? QStringLiteral("True") : QStringLiteral("False")));
  try {
    // 1-2. Banner, program folder, focus colours.
    avisos().CartelInicio(QStringLiteral("Conectando Base de Datos"), 0);
    bool cancelado = false;
    avisos().CartelMostrar(cancelado, QVariant(QStringLiteral("Iniciando Aplicacion")), QVariant(nombreEjecutable()),
                           QVariant(QStringLiteral("Espere por favor")));
    const QString carpeta = plat::gLibFunciones().BarraFinal(plat::programFolder());
    g.gCFondo = kBlanco;
    g.gCLetra = 0;

    // 3-4. The parameter string.
    QString linea = lineaComando;
    // The program's own arguments replace only a truly empty string. One made of blanks skips this
    // line but still counts as blank in the next test, so it can lead to the last connection.
    if (linea.isEmpty() && QCoreApplication::instance()) linea = LineaComandoDelPrograma(QCoreApplication::arguments());
    if (vb::trim(linea).isEmpty() && ultimoValor) linea = lineaUltimaConexion();

    // 5. The workstation key.
    g.gMaquinaUsuario = plat::gLibSistema().NombrePC().toUpper() + QLatin1Char('|') +
                        plat::gLibSistema().UsuarioPC().toUpper();
    // The key holds at most 50 characters: a computer name of 30 and a user of 25 make 56 with the
    // bar, and the last 6 are cut off.
    if (vb::trim(g.gMaquinaUsuario).size() > 50) g.gMaquinaUsuario = g.gMaquinaUsuario.left(50);

    QString servidor = db.gServidor;
    QString base = db.gDBName;
    // The user value of the string; on a call that parses nothing, the
    // login of the open connection stands for it.
    QString usuario = db.gUsuario;
    // With the connection already open, parsing and opening are skipped, and the login is checked
    // with the user and password the session already holds.
    bool abrir = !db.gOpenFlag;
    if (abrir) {
      // 7. The keys.
      ParametrosSesion p = ParsearLineaComando(linea);
      // Has to come before the password is copied from the parameters to the session further down.
      TomarPasswordDelEntorno(p);
      g.gParametroAdicional = p.parametroAdicional;
      g.gMenu = p.menu;
      servidor = p.servidor;
      base = p.baseDatos;
      usuario = p.usuario;
      // The person logging in may differ from the database user; when the string names nobody, or
      // an empty name, the database user is taken.
      g.gUsuarioSistema = (p.usuarioLogeado && !p.usuarioLogeado->isEmpty()) ? *p.usuarioLogeado : usuario;
      // A string without a password leaves the session's earlier one in place, whereas an empty
      // password given in the string replaces it.
      if (p.password) g.gPasswordSistema = *p.password;
      g.gCaja = p.caja.value_or(QStringLiteral("1"));
      LogPerf(QStringLiteral("VerificaConexion parametros"), inicio,
              QStringLiteral("Server=") + servidor + QStringLiteral(" Db=") + base + QStringLiteral(" Usuario=") + usuario +
                  QStringLiteral(" UsuarioLogeado=") + g.gUsuarioSistema);

      // 8. The Oracle mark.
      if (!vb::trim(servidor).isEmpty() && servidor.startsWith(QLatin1Char('#'))) {
        // "#SRV" becomes "SRV". The Oracle data source is taken from the database name, not from
        // this server name.
        servidor = servidor.mid(1);
        // A connection string supplied by the caller wins over the one built here.
        if (connString.isEmpty())
          connString = QStringLiteral("Provider=OraOLEDB.Oracle.1;Data Source=") + data::ValorConexion(base) +
                       QStringLiteral(";User Id=") + data::ValorConexion(usuario) + QStringLiteral(";Password=") +
                       data::ValorConexionClave(p.password.value_or(QString())) + QLatin1Char(';');
      }
    }

    for (;;) {
      if (abrir) {
        // 9-12. Open the main connection with the database's own login;
        // without a server or a user the connection dialog is asked for.
        const bool pedirDialogo = vb::trim(servidor).isEmpty() || vb::trim(usuario).isEmpty();
        // The login of the main connection carries the database's own name; the user from the
        // parameters only helps to decide whether the dialog is needed.
        db.gUsuario = base;
        db.gDBName = base;
        // The stored password is looked up under the server name as given, while the connection
        // itself uses what ObtieneIP returns for it.
        db.gUserPassWord = PasswordBaseDatos(servidor, base);
        db.gServidor = ObtieneIP(servidor);
        LogPerf(QStringLiteral("VerificaConexion ObtieneIP"), inicio,
                QStringLiteral("Servidor=") + servidor + QStringLiteral(" IP=") + db.gServidor);
        db.OpenServerADODB(pedirDialogo, lCursor, connString, true, true);
        LogPerf(QStringLiteral("VerificaConexion OpenServerADODB"), inicio,
                QStringLiteral("OpenFlag=") + (db.gOpenFlag ? QStringLiteral("True") : QStringLiteral("False")));
        if (!db.gOpenFlag) terminarSesion(QStringLiteral("no se abrió la conexión con la base de datos"));
        VerificaConexionQX();
        LogPerf(QStringLiteral("VerificaConexion VerificaConexionQX"), inicio, QString());
        db.gCnn.setCommandTimeout(g.gTimeOut);
        // The level belongs to the connection, so it is set after each opening. Reads then do not
        // wait for other sessions' locks, but may see rows that are not committed yet. Oracle has
        // no such level, hence the test.
        if (!data::EsConexionOracle(db.gCnn.ConnectionString()))
          db.gCnn.Execute(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"));
      }

      // 13. Lookups and most-used settings.
      if (!db.gDBName.isEmpty()) {
        // Must come before the login check, so that the check runs with the default database
        // already set.
        prepararBase(carpeta);
        LogPerf(QStringLiteral("VerificaConexion CfgMasUsadas"), inicio, QString());
      }

      // 14-16. The application login.
      if (UsuarioValido(g.gUsuarioSistema, g.gPasswordSistema)) {
        LogPerf(QStringLiteral("VerificaConexion UsuarioValido ok"), inicio, QStringLiteral("Usuario=") + g.gUsuarioSistema);
        break;
      }
      LogPerf(QStringLiteral("VerificaConexion UsuarioValido fallo"), inicio,
              QStringLiteral("Usuario=") + g.gUsuarioSistema);
      plat::MsgBox(QStringLiteral("El usuario o clave en la base de datos es incorrecto!\r\nIntentelo nuevamente"),
                   plat::vbCritical, QStringLiteral("Atencion!"));
      bool reabrir = false;
      bool valido = false;
      // The check above is not counted, so one pass can test up to four logins: the one given at
      // the start and three from the dialog. After a reopening the count starts again at one.
      for (int intento = 1; intento <= 3 && !valido; ++intento) {
        // The user and password typed into the connection dialog become the
        // session's; a program without the dialog counts as Cancelar.
        const data::RespuestaAcceso r = plat::Service<data::DialogoAcceso>::get().Pedir(
            data::DatosAcceso{db.gDBName, db.gServidor, g.gUsuarioSistema, g.gPasswordSistema, 0});
        if (!r.aceptar) terminarSesion(QStringLiteral("inicio de sesión cancelado"));
        g.gUsuarioSistema = r.usuario;
        g.gPasswordSistema = r.password;
        // Checked against the database still open, even if the dialog names another one; the new
        // database is checked at the top of the next pass.
        if (UsuarioValido(g.gUsuarioSistema, g.gPasswordSistema)) {
          valido = true;
          // A difference in either the database or the server is enough to reopen. The dialog was
          // given the same two values, so an answer that leaves them untouched keeps the
          // connection.
          if (!(vb::textEquals(r.dbName, db.gDBName) && vb::textEquals(r.servidor, db.gServidor))) {
            base = r.dbName;
            servidor = r.servidor;
            reabrir = true;
          }
          break;
        }
        plat::MsgBox(QStringLiteral("Usuario o Clave incorrecta"), plat::vbInformation, QStringLiteral("Atencion"));
        // The call takes the complement by reference and turns an empty one into "0", so it needs
        // a variable, and a fresh one on each attempt.
        QString complemento;
        RegistraAccionCpte(QString(), QString(), complemento, true, false, QString(),
                           QStringLiteral("Intento de inicio de sesion fallido"), QString(), false);
      }
      if (!valido) {
        plat::MsgBox(QStringLiteral("Demasiados intentos para iniciar sesion!\r\nComuniquese con el administrador de "
                                    "sistemas"),
                     plat::vbCritical, QStringLiteral("Atencion!"));
        terminarSesion(QStringLiteral("demasiados intentos de inicio de sesión"));
      }
      // A valid login for the database already open ends the start here.
      if (!reabrir) break;
      // Another database or server was chosen: open it and check again.
      abrir = true;
    }

    // 17. The user's entry.
    RegistraIngresoTarea(QString());
    LogPerf(QStringLiteral("VerificaConexion RegistraIngresoTarea"), inicio, QString());
    cerrarCartel();
    LogPerf(QStringLiteral("VerificaConexion fin"), inicio, QString());
  } catch (const FinPrograma&) {
    // The program's end is already under way, so it is passed on unchanged; only the banner is
    // closed.
    cerrarCartel();
    throw;
  } catch (const data::ErrorBD& e) {
    // A database error from any step of the start, the reading of the user table included, ends
    // the program with its description as the reason.
    terminarSesion(e.error.description);
  } catch (const plat::LibError& e) {
    terminarSesion(e.error.description);
  }
}

namespace {

class ClavesSesion final : public data::ClavesBases {
 public:
  QString PasswordBaseDatos(const QString& servidor, const QString& base) override {
    // The namespace must be written out: inside the method the bare name finds the method itself,
    // which would call itself without end.
    return session::PasswordBaseDatos(servidor, base);
  }
};

class ServiciosDeLaSesion final : public ServiciosCompartidos {
 public:
  QString Cfg(const QString& clave) override { return session::Cfg(clave); }
  bool UtilizarFechaDia() override { return gMasUsadas().gUtilizarFechaDia; }
};

class FuentesDeLaSesion final : public FuentesMasUsadas {
 public:
  QString Cfg(const QString& clave) override { return session::Cfg(clave); }
  void GrabaCfg(const QString& clave, const QString& valor) override { session::GrabaCfg(clave, valor); }
  void PrecargarCache() override { CfgCachePrecargarConfiguracion(true); }
  // Gives no value when the query did not open or found no row. The three fields are copied into
  // the result before the recordset is closed.
  std::optional<FilaUsuario> FilaDeUsuario(const QString& usuario) override {
    data::DB_Dll& db = data::DBPrincipal();
    ado::Recordset rs;
    db.AbrirRecordset(QStringLiteral("SELECT UNegocio, verproforma, CLASEPUSA FROM ta_usuarios WHERE Nombre = ") +
                          LiteralSQL(usuario),
                      rs, &db.gCnn, ado::adOpenForwardOnly, ado::adLockReadOnly, -1, true);
    std::optional<FilaUsuario> fila;
    if (rs.State() == ado::adStateOpen && !rs.Eof())
      fila = FilaUsuario{rs.value(QStringLiteral("UNegocio")), rs.value(QStringLiteral("verproforma")),
                         rs.value(QStringLiteral("CLASEPUSA"))};
    db.CierraRecordset(rs);
    return fila;
  }
  // The existence check also fills the recordset, so the fields are read from it without a second
  // query; an unknown code gives no value. The error argument is not used.
  std::optional<FilaUnidadNegocio> UnidadNegocio(const QString& codigo, plat::VbError*) override {
    data::DB_Dll& db = data::DBPrincipal();
    ado::Recordset rs;
    if (!db.ExisteEnTabla(QStringLiteral("v_ta_unidadNegocio"), codigo, QStringLiteral("codigo"), &rs, 8, QString(), true))
      return std::nullopt;
    return FilaUnidadNegocio{rs.value(QStringLiteral("razon_social")), rs.value(QStringLiteral("Cuit")),
                             rs.value(QStringLiteral("PDV"))};
  }
};

class EntradaDeLaSesion final : public ServiciosEntrada {
 public:
  void VerificaConexion() override {
    // The opening needs a variable for the connection string; it starts empty and is dropped on
    // return. With an empty parameter string, the program's own arguments are used.
    QString cadena;
    session::VerificaConexion(false, QString(), cadena, 3);
  }
  bool ExisteCampo(const QString& tabla, const QString& campo) override {
    return data::DBPrincipal().ExisteCampoDB(tabla, campo);
  }
  void MensajeTemporal(const QString& texto, int estilo, const QString& titulo, int segundos) override {
    avisos().MensajeTemporal(texto, estilo, titulo, segundos);
  }
};

}  // namespace

// Member order matters: each service stands before its guard, so on destruction, which runs
// backwards, the guard goes first and no layer is left with a service that no longer exists.
struct ServiciosSesion::Impl {
  ClavesSesion claves;
  plat::ScopedService<data::ClavesBases> guardaClaves{claves};
  ServiciosDeLaSesion compartidos;
  plat::ScopedService<ServiciosCompartidos> guardaCompartidos{compartidos};
  FuentesDeLaSesion fuentes;
  plat::ScopedService<FuentesMasUsadas> guardaFuentes{fuentes};
  EntradaDeLaSesion entrada;
  plat::ScopedService<ServiciosEntrada> guardaEntrada{entrada};
};

ServiciosSesion::ServiciosSesion() : impl_(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr can delete Impl only where that type is complete.
ServiciosSesion::~ServiciosSesion() = default;

}  // namespace session

// The fallback used until the record lookups install their own object: its Crear does nothing. It
// stands outside the session namespace because a specialization must be declared in a namespace
// that encloses its template.
template <>
session::MascarasConsultas& plat::DefaultService<session::MascarasConsultas>::get() {
  static session::MascarasConsultas ninguna;
  return ninguna;
}
