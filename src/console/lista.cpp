/*
 * Fills and edits the list of databases to back up, and checks whether a database can be opened.
 * LeerBases joins the lines of BASES.TXT, ticked by configuration keys, with the ticked
 * configuration rows, and gets the status of other databases through VerificarBase on a separate
 * verification connection. MarcarFila, AgregarBase and EliminarBase write the keys that the next
 * fill reads, so key names and value formats must agree between them. ExisteBaseDeDatos is the
 * connection test behind both AgregarBase and ExisteDB.
 */
#include "console/lista.h"

#include "engine/ajustesbackup.h"
#include "console/textos.h"
#include "data/basestxt.h"
#include "data/db_dll.h"
#include "data/sqltexto.h"
#include "platform/marvik.h"
#include "platform/settingsfile.h"
#include "platform/textfile.h"
#include "platform/valorgenerado.h"
#include "platform/vb.h"
#include "session/basesarchivo.h"
#include "session/cfg.h"
#include "session/credenciales.h"
#include "session/estado.h"
#include "session/lineacomando.h"

#include <QFileInfo>

#include <cstdio>
#include <tuple>

#include <optional>

namespace console {
namespace {

namespace vb = plat::vb;

QString texto(const QVariant& v) { return plat::gLibFunciones().ValorCampo(v).toString(); }

void anotar(QString& seleccionadas, const QString& base) {
  if (!seleccionadas.isEmpty()) seleccionadas += QStringLiteral(", ");
  seleccionadas += base;
}

}  // namespace

bool EsMarca(const QString& valor) {
  // Only the text before the first hyphen counts, so the database name after it cannot affect the
  // result. An empty value gives an empty word and is no tick.
  const qsizetype guion = valor.indexOf(QLatin1Char('-'));
  const QString palabra = (guion < 0 ? valor : valor.left(guion)).trimmed();
  return palabra.compare(QStringLiteral("SI"), Qt::CaseInsensitive) == 0;
}

QString InformeActual() {
  QString aux;
  const QString ultimo = session::Cfg(QStringLiteral("ULTIMO_BCK"));
  const QString estado = engine::LeerEstadoBackup(&aux);
  return QStringLiteral("Ultimo backup:") + ultimo + QStringLiteral(" Estado: ") + vb::trim(estado) +
         QStringLiteral(" Error: ") + vb::trim(session::CfgAux(QStringLiteral("ULTIMO_BCK_ESTADO")));
}

bool VerificarBase(const QString& base, QString servidor, QString* informe) {
  // "SRV1:1433" becomes "SRV1". The stored password is looked up under this shortened text, while
  // the connection goes to what ObtieneIP returns for it.
  const qsizetype dosPuntos = servidor.indexOf(QLatin1Char(':'));
  if (dosPuntos >= 0) servidor = servidor.left(dosPuntos);
  data::DB_Dll& db = data::DBVerificacion();
  // The verification connection is shared and stays open after a success, so the one left by the
  // previous call is closed here. Clearing the flag makes every early return below leave it marked
  // as closed.
  if (db.gOpenFlag) db.gCnn.Close();
  db.gOpenFlag = false;
  db.gCnn.setConnectionTimeout(60);
  // The login carries the database's own name, so the same text serves as user and as database.
  db.gUsuario = base;
  db.gDBName = base;
  db.gUserPassWord = session::PasswordBaseDatos(servidor, base);
  db.gServidor = session::ObtieneIP(servidor);
  // A server left blank would ask for the connection in a dialog; a list
  // fill never does.
  if (vb::trim(servidor).isEmpty()) return false;
  db.OpenServerADODB(false, 3, QString(), true, false);
  if (!db.gOpenFlag) return false;
  // A login may have another default database; the configuration read below must come from this
  // one.
  db.gCnn.setDefaultDatabase(db.gDBName);
  db.gCnn.setCommandTimeout(700);
  if (informe) {
    // The table the database's own run writes its outcome to.
    const QString tabla = db.ExisteCampoDB(QStringLiteral("ta_configuracion2"), QStringLiteral("direccion"))
                              ? QStringLiteral("TA_CONFIGURACION2")
                              : QStringLiteral("TA_CONFIGURACION");
    // Reads one column of the row with that key. The state and its error text share the row
    // ULTIMO_BCK_ESTADO, in Valor and ValorAux.
    auto dato = [&](const QString& clave, const QString& columna) {
      return texto(db.DatosTabla(tabla, clave, columna, QStringLiteral("CLAVE"), 8, QString(), true, false));
    };
    *informe = QStringLiteral("Ultimo backup:") + dato(QStringLiteral("ULTIMO_BCK"), QStringLiteral("VALOR")) +
               QStringLiteral(" Estado: ") + dato(QStringLiteral("ULTIMO_BCK_ESTADO"), QStringLiteral("Valor")) +
               QStringLiteral(" Error: ") + dato(QStringLiteral("ULTIMO_BCK_ESTADO"), QStringLiteral("ValorAux"));
  }
  return true;
}

PartesBaseConfig LeerValorAuxBase(const QString& valorAux, const QString& clave) {
  const QString t = vb::trim(valorAux);
  PartesBaseConfig p;
  const qsizetype posBase = t.indexOf(QStringLiteral(" Base: "), 0, Qt::CaseInsensitive);
  if (posBase >= 0) {
    // From the blank after "Base:", so that an empty name ("Base:  Con:")
    // meets its " Con:" at once.
    const qsizetype desde = posBase + 6;
    // The prefix has ten characters, so "BCK_BASES_VENTAS" leaves "VENTAS". A missing or shorter
    // key leaves an empty text, and the first marker then decides.
    const QString porClave = vb::trim(clave).mid(10);  // after "BCK_BASES_"
    const QString marca = QStringLiteral(" Con:");
    std::optional<QString> primero;
    // Tries each " Con:" as the end of the name until the candidate equals the name in the key.
    // With "Base: A Con:B Con:" and the key "BCK_BASES_A CON:B", the first candidate "A" fails and
    // the second, "A Con:B", matches.
    for (qsizetype c = t.indexOf(marca, desde, Qt::CaseInsensitive); c >= 0;
         c = t.indexOf(marca, c + 1, Qt::CaseInsensitive)) {
      const QString nombre = vb::trim(t.mid(desde, c - desde));
      // Remembered as the fallback for when no candidate matches the key.
      if (!primero) primero = nombre;
      if (porClave.isEmpty()) break;
      if (nombre.compare(porClave, Qt::CaseInsensitive) == 0) {
        primero = nombre;
        break;
      }
    }
    if (primero) {
      p.base = *primero;
    } else {
      const qsizetype alias = t.indexOf(QStringLiteral(" Alias:"), desde, Qt::CaseInsensitive);
      p.base = vb::trim(alias >= 0 ? t.mid(desde, alias - desde) : t.mid(desde));
    }
  }
  const qsizetype posSer = t.indexOf(QStringLiteral("Ser: "));
  const qsizetype posB = t.indexOf(QStringLiteral("Base: "));
  // The length counts from a "Ser: " at the very start of the trimmed text. In "Ser: SRV1 Base:
  // VENTAS" the second label is at 10, so five characters from position 5 give "SRV1 ", trimmed to
  // "SRV1". These two labels, unlike the others, are matched with their exact letter case.
  if (posSer >= 0 && posB >= 0) p.servidor = vb::trim(t.mid(posSer + 5, std::max<qsizetype>(0, posB - 5)));
  // "Alias:" without its blank too: an empty alias ends the trimmed text
  // there. Without it the text from its sixth character on stands for it.
  const qsizetype posAlias = t.indexOf(QStringLiteral("ALIAS:"), 0, Qt::CaseInsensitive);
  p.alias = vb::trim(t.mid(posAlias >= 0 ? posAlias + 6 : 5));
  return p;
}

// Lists the file rows first, ticked or not, then the configuration rows, of which only the ticked
// ones appear. Failing to read one source does not stop the other from being listed.
ListaBases LeerBases(const QString& bases, const std::function<bool(const QString&, const QString&, QString*)>& verificar) {
  ListaBases lista;
  const data::DB_Dll& principal = data::DBPrincipal();
  const QString baseActual = principal.gDBName;
  const QString servidorActual = principal.gServidor;

  if (QFileInfo::exists(bases)) {
    // A settings file: a FIFO or a device under its name is refused, never
    // waited on, and the size is bounded; the list then says why.
    plat::VbError e;
    const auto lineas = plat::readSettingsLines(bases, plat::LineEnds::Any, &e);
    if (!lineas) {
      lista.error = e.description;
      std::fprintf(stderr, "ZQ_BACKUP: %s\n", e.description.toLocal8Bit().constData());
    }
    for (const QString& linea : lineas.value_or(QStringList())) {
      const QStringList campos = linea.split(QLatin1Char(','));
      // Exactly five comma-separated fields make a row; blank lines and other shapes are passed
      // over. The second field is the database and the fifth the server: "a,VENTAS,c,d,SRV1:1433"
      // gives VENTAS on SRV1.
      if (campos.size() != 5) continue;
      FilaLista f;
      f.texto = vb::trim(campos[1]);
      const QString servidorCompleto = vb::trim(campos[4]);
      f.servidor = servidorCompleto.section(QLatin1Char(':'), 0, 0);
      // The row of the database already in use takes its status from the main connection, ticked
      // or not, and needs no second connection.
      const bool actual = vb::textEquals(f.texto, baseActual) && vb::textEquals(f.servidor, servidorActual);
      if (actual) f.informe = InformeActual();
      QString aux;
      const QString valor = session::CfgQX(QStringLiteral("BCK_") + f.texto, &aux);
      // The key holds just the database name, so lines for the same name on two servers share it.
      // The auxiliary value says which server the tick belongs to.
      if (EsMarca(vb::trim(valor)) && vb::textEquals(aux, f.servidor)) {
        f.marcada = true;
        anotar(lista.seleccionadas, f.texto);
        // Other databases are opened only when ticked, which spares a connection attempt, and its
        // wait, for each unticked line.
        if (!actual) {
          QString informe;
          if (verificar(f.texto, servidorCompleto, &informe)) f.informe = informe;
          else f.informe = QStringLiteral("NO- sin conexion con la base");
        }
        f.tilde = QStringLiteral("si");
      }
      // This key includes the server, without its port, and has to be spelled as AgregarBase
      // writes it.
      f.alias = session::CfgQX(QStringLiteral("Alias_BASES_") + f.texto + QStringLiteral(" Ser: ") + f.servidor);
      f.enTxt = QStringLiteral("SI");
      lista.filas << f;
    }
  }

  data::DB_Dll& est = data::DBEstadisticas();
  ado::Recordset rs;
  est.AbrirRecordset(QStringLiteral("SELECT * FROM TA_CONFIGURACION WHERE CLAVE like 'BCK_BASES%'"), rs, nullptr,
                     ado::adOpenForwardOnly, ado::adLockReadOnly);
  if (rs.State() == ado::adStateOpen) {
    while (!rs.Eof()) {
      // Rows unticked by MarcarFila remain in the table with a value such as "NO - VENTAS" and are
      // left out here. The rows that are listed get no connection test, so their informe stays
      // empty.
      if (EsMarca(texto(rs.value(QStringLiteral("valor"))))) {
        const PartesBaseConfig p = LeerValorAuxBase(texto(rs.value(QStringLiteral("ValorAux"))),
                                                    texto(rs.value(QStringLiteral("CLAVE"))));
        FilaLista f;
        f.texto = p.base;
        f.servidor = p.servidor;
        f.tilde = QStringLiteral("SI-BASE");
        f.marcada = true;
        f.alias = p.alias;
        f.enTxt = QStringLiteral("NO");
        anotar(lista.seleccionadas, f.texto);
        lista.filas << f;
      }
      rs.MoveNext();
    }
    est.CierraRecordset(rs);
  }
  return lista;
}

// Updates the row in memory and its configuration key together. The caller has to remove the row
// from its list when this returns true.
bool MarcarFila(FilaLista& fila, bool marcada) {
  fila.marcada = marcada;
  if (marcada) {
    // The server goes in as the auxiliary value because LeerBases accepts the tick only when it
    // equals the row's server.
    session::GrabaCfgQX(QStringLiteral("BCK_") + fila.texto, QStringLiteral("Si"), fila.servidor);
    fila.tilde = QStringLiteral("Si");
    return false;
  }
  // This tilde marks a row that came from the configuration, whose tick lives in its own
  // BCK_BASES_ key and not in the BCK_ key of the file rows.
  if (fila.tilde == QStringLiteral("SI-BASE")) {
    session::GrabaCfgQX(QStringLiteral("BCK_BASES_") + fila.texto, QStringLiteral("NO - ") + fila.texto);
    return true;
  }
  session::GrabaCfgQX(QStringLiteral("BCK_") + fila.texto, QStringLiteral("No"));
  fila.tilde.clear();
  return false;
}

bool ExisteBaseDeDatos(const QString& servidor, const QString& base, const QString& usuario, const QString& password,
                       const QString& proveedor) {
  data::DB_Dll db;
  // Each part passes through ValorConexion or ValorConexionClave before joining the string,
  // because a bare semicolon in a value would end it and begin another keyword.
  const QString cadena = QStringLiteral("PROVIDER=") + data::ValorConexion(proveedor) + QStringLiteral(";Server=") +
                         data::ValorConexion(session::ObtieneIP(servidor)) + QStringLiteral(";Database =") +
                         data::ValorConexion(base) + QStringLiteral(";UId=") + data::ValorConexion(usuario) +
                         QStringLiteral(";Pwd=") + data::ValorConexionClave(password) + QLatin1Char(';');
  if (!db.gCnn.Open(cadena, QString(), QString())) return false;
  db.gCnn.Close();
  return true;
}

// Checks come in order of cost, blanks, then names, then the connection, and nothing is stored
// until all have passed. A blank alias does not count as missing data.
ResultadoAgregar AgregarBase(const QString& servidorEscrito, const QString& baseEscrita, const QString& passwordEscrito,
                             const QString& aliasEscrito, bool baseEnTxt, FilaLista* fila, QString* problema) {
  const QString servidor = vb::trim(servidorEscrito);
  const QString base = vb::trim(baseEscrita);
  const QString password = vb::trim(passwordEscrito);
  const QString alias = vb::trim(aliasEscrito);
  if (servidor.isEmpty() || base.isEmpty() || password.isEmpty()) return ResultadoAgregar::FaltanDatos;
  // The alias is checked as typed, not trimmed, because the branch for file rows stores it that
  // way.
  const std::tuple<QString, QString, plat::ClaseValor> valores[] = {
      {QStringLiteral("Servidor"), servidor, plat::ClaseValor::Texto},
      {QStringLiteral("Base"), base, plat::ClaseValor::NombreArchivo},
      {QStringLiteral("Alias"), aliasEscrito, plat::ClaseValor::NombreArchivo}};
  for (const auto& [campo, valor, clase] : valores)
    if (auto p = plat::ProblemaValorGenerado(campo, valor, clase)) {
      if (problema) *problema = *p;
      return ResultadoAgregar::ValorNoValido;
    }
  if (!ExisteBaseDeDatos(servidor, base, base, password)) return ResultadoAgregar::ConexionFallida;
  // For a file row the typed password serves only for the connection test and is not stored; of
  // the row, just the alias changes.
  if (baseEnTxt) {
    session::GrabaCfgQX(QStringLiteral("Alias_BASES_") + base + QStringLiteral(" Ser: ") + servidor, aliasEscrito);
    if (fila) fila->alias = aliasEscrito;
    return ResultadoAgregar::AliasGrabado;
  }
  session::GrabarPasswordBaseDatos(servidor, base, password);
  // The labels and their blanks are what LeerValorAuxBase searches for, so both must change
  // together. "Con:" stays empty, as the password went to the stored credentials just before.
  session::GrabaCfgQX(QStringLiteral("BCK_BASES_") + base, QStringLiteral("Si - ") + base,
                      QStringLiteral("Ser: ") + servidor + QStringLiteral(" Base: ") + base +
                          QStringLiteral(" Con:  Alias: ") + alias);
  if (fila) {
    *fila = FilaLista{};
    fila->texto = base;
    fila->servidor = servidor;
    fila->tilde = QStringLiteral("Si");
    fila->alias = alias;
    fila->marcada = true;
  }
  return ResultadoAgregar::Agregada;
}

// Deletes the BCK_BASES_ row alone; the database's stored credentials and its BCK_ key remain.
void EliminarBase(const QString& base) {
  data::DBEstadisticas().EjecutaConsultaSQL(QStringLiteral("DELETE FROM TA_CONFIGURACION WHERE CLAVE = ") +
                                            LiteralSql(vb::trim(QStringLiteral("BCK_BASES_") + base).toUpper()));
}

// A file that cannot be opened gives an empty list, and an unreadable entry ends the reading with
// the names collected so far. Names are neither trimmed nor checked for duplicates.
QStringList BasesDelArchivo(const QString& rutaBases) {
  QStringList r;
  auto lector = data::LectorBases::Abrir(rutaBases);
  if (!lector) return r;
  while (!lector->Fin()) {
    data::EntradaBase e;
    if (!lector->Leer(&e)) break;
    r << e.baseDatos;
  }
  return r;
}

bool ExisteDB(const QString& rutaBases, const QString& baseEscrita, bool* agregada, QString* motivo) {
  if (agregada) *agregada = false;
  if (motivo) motivo->clear();
  const QString base = vb::trim(baseEscrita);
  if (auto lector = data::LectorBases::Abrir(rutaBases)) {
    while (!lector->Fin()) {
      data::EntradaBase e;
      if (!lector->Leer(&e)) break;
      if (vb::textEquals(vb::trim(e.baseDatos), base)) {
        // A password that cannot be decoded is treated like a missing one, so it too falls back to
        // the stored credentials.
        QString password = plat::gLibFunciones().Desencriptar(vb::trim(e.password)).value_or(QString());
        // A copy registered while its login could not be created has no
        // password in the list.
        if (password.isEmpty()) password = session::PasswordBaseDatos(e.servidor, vb::trim(e.baseDatos));
        const QString login = vb::trim(e.login).toUpper();
        // The first line with this name settles the answer. If its connection fails, the search
        // ends with false and does not go on to the main server, so a listed database is not
        // appended a second time.
        if (ExisteBaseDeDatos(e.servidor, vb::trim(e.baseDatos).toUpper(), login, password)) return true;
        if (password.isEmpty() && motivo)
          *motivo = QStringLiteral("No se pudo conectar con la base de datos %1: no hay una contraseña guardada para "
                                   "esa copia (BASES.TXT la registra sin contraseña para el login %2, y no hay "
                                   "credenciales guardadas para ella). Cree el login %2 en el servidor %3 y guarde su "
                                   "contraseña (zqcredencial %3 %1).")
                        .arg(vb::trim(e.baseDatos), login, vb::trim(e.servidor));
        return false;
      }
    }
  }
  // Reached when the file has no line for the name or its reading stopped early. The database is
  // then tried on the main connection's server, with its own name as login.
  const QString servidor = data::DBPrincipal().gServidor;
  const QString password = session::PasswordBaseDatos(servidor, base);
  if (!ExisteBaseDeDatos(servidor, base.toUpper(), base.toUpper(), password)) return false;
  bool oracle = false;
  // AgregarBaseArchivo is given no path, so the shared path is set before the call; it keeps this
  // value afterwards.
  data::gArchivoBases() = rutaBases;
  // A failed append leaves agregada false but does not change the result, since the database did
  // open.
  if (session::AgregarBaseArchivo(base, base, base, password, servidor, data::gSesion().gIpBases, oracle).number == 0 &&
      agregada)
    *agregada = true;
  return true;
}

}  // namespace console
