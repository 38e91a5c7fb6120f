// zqordovan: the suite's task runner as a stand-in (standins/scheduler/
// ordovan.h). One pass over the automatic tasks of one database:
//
//   zqordovan --servidor <server> --base <database>
//
// It signs in with the database's own login (its name, and the password
// stored in the installation settings of the program folder, ZQ_PROGRAM_DIR
// or its own folder), starts every due row of TA_TAREAS_AUTOMATICAS, records
// the runs, and removes its own scheduled task when no enabled row for this
// computer is left. The scheduler stand-in starts it daily (the task the
// console registers when it writes a row).
//
// Exit code: 0 when every started row ended 0 (or none was due), the failing
// row's code otherwise, 1 when the database cannot be read or the command
// line is wrong.

#include "ado/ado.h"
#include "data/sqltexto.h"
#include "platform/marvik.h"
#include "session/credenciales.h"
#include "session/lineacomando.h"
#include "standins/scheduler/ordovan.h"
#include "standins/scheduler/programador.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

QString literal(const QString& v) { return QLatin1Char('\'') + data::Comillas(v) + QLatin1Char('\''); }

QString fecha(const QDateTime& d) {
  return QStringLiteral("CONVERT(datetime, '") + d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
         QStringLiteral("', 120)");
}

class FuenteBase final : public ordovan::Fuente {
 public:
  FuenteBase(ado::Connection& cn, QString base, QString equipo)
      : cn_(cn), base_(std::move(base)), equipo_(std::move(equipo)) {}

  std::optional<QList<ordovan::FilaTarea>> Filas(QString* error) override {
    ado::Recordset rs = cn_.Execute(
        QStringLiteral("SELECT CODIGO, HABILITADA, TIPOEJECUCION, EJECUTABLE, PARAMETROS, DIRECTORIOTRABAJO, "
                       "HORAEJECUCION, DIASSEMANA, TIMEOUTMINUTOS, EQUIPOEJECUCION, PROXIMAEJECUCION FROM "
                       "TA_TAREAS_AUTOMATICAS"));
    if (rs.State() != ado::adStateOpen) {
      *error = cn_.lastError().description;
      return std::nullopt;
    }
    QList<ordovan::FilaTarea> filas;
    auto texto = [&](const char* c) {
      const QVariant v = rs.value(QLatin1String(c));
      return ado::isNull(v) ? QString() : v.toString();
    };
    while (!rs.Eof()) {
      ordovan::FilaTarea f;
      f.codigo = texto("CODIGO");
      const QVariant h = rs.value(QStringLiteral("HABILITADA"));
      f.habilitada = !ado::isNull(h) && (h.typeId() == QMetaType::Bool ? h.toBool() : h.toInt() != 0);
      f.tipo = texto("TIPOEJECUCION");
      f.ejecutable = texto("EJECUTABLE");
      f.parametros = texto("PARAMETROS");
      f.directorio = texto("DIRECTORIOTRABAJO");
      f.hora = texto("HORAEJECUCION");
      f.dias = texto("DIASSEMANA");
      f.timeoutMinutos = texto("TIMEOUTMINUTOS").toInt();
      f.equipo = texto("EQUIPOEJECUCION");
      const QVariant p = rs.value(QStringLiteral("PROXIMAEJECUCION"));
      if (!ado::isNull(p) && p.isValid()) f.proxima = p.toDateTime();
      filas << f;
      rs.MoveNext();
    }
    rs.Close();
    return filas;
  }

  void MarcarInicio(const ordovan::FilaTarea& f) override {
    cn_.Execute(QStringLiteral("UPDATE TA_TAREAS_AUTOMATICAS SET ESTADO = 'EJECUTANDO', ULTIMAEJECUCION = GETDATE() "
                               "WHERE CODIGO = ") +
                literal(f.codigo));
    cn_.Execute(QStringLiteral("INSERT INTO CONTROL_TAREAS_AUTOMATICAS (CODIGO, EQUIPO, INICIO, RESULTADO) VALUES (") +
                literal(f.codigo) + QStringLiteral(", ") + literal(equipo_) + QStringLiteral(", GETDATE(), 'EJECUTANDO')"));
  }

  void MarcarFin(const ordovan::FilaTarea& f, int codigo, const QDateTime& proxima) override {
    const QString resultado = codigo == 0 ? QStringLiteral("'OK'") : QStringLiteral("'ERROR'");
    cn_.Execute(QStringLiteral("UPDATE TA_TAREAS_AUTOMATICAS SET ESTADO = ") +
                (codigo == 0 ? QStringLiteral("'ESPERANDO'") : QStringLiteral("'ERROR'")) +
                QStringLiteral(", PROXIMAEJECUCION = ") + fecha(proxima) + QStringLiteral(" WHERE CODIGO = ") +
                literal(f.codigo));
    cn_.Execute(QStringLiteral("UPDATE CONTROL_TAREAS_AUTOMATICAS SET FIN = GETDATE(), RESULTADO = ") + resultado +
                QStringLiteral(", CODIGOSALIDA = ") + QString::number(codigo) + QStringLiteral(" WHERE CODIGO = ") +
                literal(f.codigo) + QStringLiteral(" AND EQUIPO = ") + literal(equipo_) +
                QStringLiteral(" AND FIN IS NULL"));
  }

  int Ejecutar(const QString& programa, const QStringList& argumentos, const QString& carpeta, qint64 limiteMs,
               QString* error) override {
    return ordovan::EjecutarPrograma(programa, argumentos, carpeta, limiteMs, error);
  }

  void Retirar() override {
    programador::Programador(programador::Configuracion::DeInstalacion()).Eliminar(ordovan::NombreTareaOrdovan(base_));
  }

 private:
  ado::Connection& cn_;
  QString base_;
  QString equipo_;
};

int uso() {
  QTextStream(stderr) << "uso: zqordovan --servidor servidor --base base\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList a = app.arguments().mid(1);
  QString servidor, base;
  for (int i = 0; i + 1 < a.size(); i += 2) {
    if (a[i] == QStringLiteral("--servidor")) servidor = a[i + 1];
    else if (a[i] == QStringLiteral("--base")) base = a[i + 1];
    else return uso();
  }
  if (a.size() % 2 != 0 || servidor.isEmpty() || base.isEmpty()) return uso();
  QTextStream err(stderr);

  const QString password = session::PasswordBaseDatos(servidor, base);
  ado::Connection cn;
  if (!cn.Open(data::CadenaConexionServidor({session::ObtieneIP(servidor), base, base, password, QString()}))) {
    err << "zqordovan: no se pudo conectar con " << base << " en " << servidor << ": " << cn.lastError().description << '\n';
    return 1;
  }
  const QString equipo = plat::gLibSistema().NombrePC();
  FuenteBase fuente(cn, base, equipo);
  const ordovan::ResultadoPasada r = ordovan::Pasada(fuente, servidor, base, equipo, QDateTime::currentDateTime());
  for (const QString& m : r.mensajes) err << "zqordovan: " << m << '\n';
  if (r.retirada)
    err << "zqordovan: no quedan tareas automaticas habilitadas para " << equipo << " en " << base
        << "; se retiro la tarea programada " << ordovan::NombreTareaOrdovan(base) << '\n';
  cn.Close();
  return r.codigo;
}
