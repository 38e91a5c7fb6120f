// The embedded server's T-SQL cases kept as data: every tests/standins/sql/
// *.test file runs in a database of its own, its records in order. Adding a
// case is adding lines to a file. The format (blank lines end a record,
// lines starting with '#' are comments):
//
//   statement ok                 the batch below runs without error
//   statement error 245          the batch's first error is number 245
//   query [TYPES]                the batch's last result set, then "----"
//   <batch lines>                and its rows, one a line, columns joined
//   ----                         by " | ", NULL for SQL NULL, doubles with
//   <rows>                       15 significant digits, dates as
//                                yyyy-MM-dd HH:mm:ss.zzz
//
// TYPES, when given, is one letter a column: I integer, R floating or exact
// number, T text, D date and time, B bit, ? any; a NULL value fits every type.
#include "standins/sqlserver/engine.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

namespace {

// One record of a case file. The kind decides which fields count: numeroError is filled only for
// Error, tipos and filas only for Consulta, and otherwise they keep their defaults. linea is the
// 1-based line of the record's header, used to point failures at the file.
struct Registro {
  enum class Tipo { Ok, Error, Consulta } tipo = Tipo::Ok;
  int linea = 0;
  int numeroError = 0;
  QString tipos;
  QString lote;
  QStringList filas;
};

// An empty problema means the whole text was read. When it is set, registros holds just the
// records before the bad one, so callers check problema first.
struct Archivo {
  QString nombre;
  QList<Registro> registros;
  QString problema;  // a file that does not read as records
};

// The test's name is the file's, never an address.
void PrintTo(const Archivo& a, std::ostream* os) { *os << a.nombre.toStdString(); }

// Reads with a single cursor, i, shared by the outer loop and the two inner ones. The outer loop
// has no increment of its own, so each path through its body must advance i or return, or it would
// never end.
Archivo Leer(const QString& ruta) {
  Archivo a;
  a.nombre = QFileInfo(ruta).fileName();
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) {
    a.problema = QStringLiteral("no se puede leer");
    return a;
  }
  // Dropping carriage returns lets a file with CRLF endings match the exact "----" comparison and
  // the expected rows.
  const QStringList lineas = QString::fromUtf8(f.readAll()).remove(u'\r').split(u'\n');
  for (int i = 0; i < lineas.size();) {
    const QString cabecera = lineas[i].trimmed();
    if (cabecera.isEmpty() || cabecera.startsWith(u'#')) {
      ++i;
      continue;
    }
    Registro r;
    r.linea = i + 1;
    const QStringList partes = cabecera.split(u' ', Qt::SkipEmptyParts);
    // value(1) gives an empty string when the word is missing, so a bare "statement" falls through
    // to the unknown record branch instead of indexing past the list.
    if (partes[0] == QLatin1String("statement") && partes.value(1) == QLatin1String("ok")) {
      r.tipo = Registro::Tipo::Ok;
    } else if (partes[0] == QLatin1String("statement") && partes.value(1) == QLatin1String("error") && partes.size() == 3) {
      r.tipo = Registro::Tipo::Error;
      r.numeroError = partes[2].toInt();
    } else if (partes[0] == QLatin1String("query")) {
      r.tipo = Registro::Tipo::Consulta;
      r.tipos = partes.value(1);
    } else {
      a.problema = QStringLiteral("línea %1: registro desconocido \"%2\"").arg(i + 1).arg(cabecera);
      return a;
    }
    QStringList lote;
    // A blank line ends the batch, so no batch can contain one, while a '#' line inside it is kept
    // as SQL. The separator is compared untrimmed: "----" with a trailing space stays in the
    // batch. After a statement, a "----" is left for the outer loop, which refuses it as an
    // unknown record.
    for (++i; i < lineas.size() && !lineas[i].trimmed().isEmpty() && lineas[i] != QLatin1String("----"); ++i)
      lote << lineas[i];
    r.lote = lote.join(u'\n');
    if (r.tipo == Registro::Tipo::Consulta) {
      if (i >= lineas.size() || lineas[i] != QLatin1String("----")) {
        a.problema = QStringLiteral("línea %1: una consulta sin \"----\"").arg(r.linea);
        return a;
      }
      // Expected rows are kept untrimmed, since spaces count in the comparison. A blank line right
      // after "----" means that no rows are expected.
      for (++i; i < lineas.size() && !lineas[i].trimmed().isEmpty(); ++i) r.filas << lineas[i];
    }
    if (r.lote.isEmpty()) {
      a.problema = QStringLiteral("línea %1: un registro sin lote").arg(r.linea);
      return a;
    }
    a.registros << r;
  }
  return a;
}

// Gives the exact text a case file must contain for a cell. Doubles are cut to 15 digits so binary
// noise does not show: 0.1 + 0.2 gives 0.3, where 17 digits would give 0.30000000000000004. A NULL
// and the text 'NULL' come out alike.
QString Texto(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QStringLiteral("NULL");
  switch (v.typeId()) {
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: return v.toString();
  }
}

// Some letters are loose: R also takes text and integers, and B takes an int, so the row
// comparison still has to catch a wrong value. An unknown letter fails on the first cell that is
// not NULL.
bool EsDelTipo(const QVariant& v, QChar tipo) {
  if (!v.isValid() || v.isNull() || tipo == u'?') return true;
  const int t = v.typeId();
  switch (tipo.unicode()) {
    case 'I': return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong;
    case 'R': return t == QMetaType::Double || t == QMetaType::QString || t == QMetaType::Int || t == QMetaType::LongLong;
    case 'T': return t == QMetaType::QString;
    case 'D': return t == QMetaType::QDateTime || t == QMetaType::QDate || t == QMetaType::QTime;
    case 'B': return t == QMetaType::Bool || t == QMetaType::Int;
    default: return false;
  }
}

QString Errores(const sqlsrv::BatchResult& r) {
  QStringList out;
  for (const auto& e : r.errors) out << QStringLiteral("Msg %1: %2").arg(e.number).arg(e.message);
  return out.isEmpty() ? QStringLiteral("(sin errores)") : out.join(QStringLiteral("; "));
}

// Runs while the tests are being registered, before a test body can assert anything, so a read
// failure travels inside the Archivo and fails in that file's own test.
QList<Archivo> Archivos() {
  QList<Archivo> out;
  const QDir dir(QStringLiteral(ZQ_SQL_CASES_DIR));
  for (const QString& f : dir.entryList({QStringLiteral("*.test")}, QDir::Files, QDir::Name)) out << Leer(dir.filePath(f));
  return out;
}

// Starting an instance once for the suite and giving each file its own database keeps the files
// apart without a new instance for each.
class CasosSql : public ::testing::TestWithParam<Archivo> {
 protected:
  static void SetUpTestSuite() {
    tmp_ = new testsupport::TempDir();
    sqlsrv::InstanceSettings st;
    st.folder = tmp_->file(QStringLiteral("instance"));
    st.saPassword = QStringLiteral("S3cret-sa");
    QString why;
    instance_ = new std::shared_ptr<sqlsrv::Instance>(sqlsrv::Instance::open(st, &why));
    ASSERT_TRUE(*instance_) << why.toStdString();
  }
  static void TearDownTestSuite() {
    // The instance's folder lies inside tmp_, so its reference is released first.
    delete instance_;
    delete tmp_;
  }
  static testsupport::TempDir* tmp_;
  static std::shared_ptr<sqlsrv::Instance>* instance_;
};

testsupport::TempDir* CasosSql::tmp_ = nullptr;
std::shared_ptr<sqlsrv::Instance>* CasosSql::instance_ = nullptr;

TEST_P(CasosSql, CadaRegistroDaLoQueDiceElArchivo) {
  const Archivo& a = GetParam();
  ASSERT_TRUE(a.problema.isEmpty()) << a.nombre.toStdString() << ": " << a.problema.toStdString();
  ASSERT_FALSE(a.registros.isEmpty()) << a.nombre.toStdString() << " no tiene registros";

  sqlsrv::Error err;
  // Shared by all the files run in this process: the databases stay in the instance after their
  // test, so CASOS_1, CASOS_2 and so on must not repeat.
  static int n = 0;
  const QString base = QStringLiteral("CASOS_%1").arg(++n);
  // The database must exist before the session that runs the records can connect to it, hence a
  // first connection to master.
  auto admin = (*instance_)->connect(QStringLiteral("sa"), QStringLiteral("S3cret-sa"), QStringLiteral("master"), &err);
  ASSERT_TRUE(admin) << err.message.toStdString();
  ASSERT_TRUE(admin->execute(QStringLiteral("CREATE DATABASE ") + base).ok());
  auto s = (*instance_)->connect(QStringLiteral("sa"), QStringLiteral("S3cret-sa"), base, &err);
  ASSERT_TRUE(s) << err.message.toStdString();

  // One session runs all the records, so tables and session state left by one are there for the
  // next, and order matters. The checks are EXPECTs: a failed record does not stop those after it.
  for (const Registro& r : a.registros) {
    const std::string donde = QStringLiteral("%1:%2\n%3").arg(a.nombre).arg(r.linea).arg(r.lote).toStdString();
    const sqlsrv::BatchResult res = s->execute(r.lote);
    switch (r.tipo) {
      case Registro::Tipo::Ok: EXPECT_TRUE(res.errors.isEmpty()) << donde << "\n-> " << Errores(res).toStdString(); break;
      case Registro::Tipo::Error:
        // 0 stands for a batch that raised nothing, which also avoids calling first() on an empty
        // list. Errors after the first are not compared.
        EXPECT_EQ(res.errors.isEmpty() ? 0 : res.errors.first().number, r.numeroError)
            << donde << "\n-> " << Errores(res).toStdString();
        break;
      case Registro::Tipo::Consulta: {
        // last() below needs at least one result set. The break leaves only the switch, so the
        // next record still runs.
        if (!res.errors.isEmpty() || res.resultSets.isEmpty()) {
          ADD_FAILURE() << donde << "\n-> " << Errores(res).toStdString()
                        << (res.resultSets.isEmpty() ? " (sin filas)" : "");
          break;
        }
        const sqlsrv::ResultSet& rs = res.resultSets.last();
        QStringList filas;
        for (const auto& fila : rs.rows) {
          QStringList celdas;
          for (int c = 0; c < fila.size(); ++c) {
            celdas << Texto(fila[c]);
            // Cells beyond the given letters are passed over here; the column count check after
            // the loop reports them.
            if (c < r.tipos.size()) {
              EXPECT_TRUE(EsDelTipo(fila[c], r.tipos[c])) << donde << "\n-> columna " << c + 1 << " de tipo "
                                                          << fila[c].typeName() << ", se esperaba " << r.tipos[c].toLatin1();
            }
          }
          filas << celdas.join(QStringLiteral(" | "));
        }
        // Counts the set's columns rather than a row's cells, so "query IT" demands two columns
        // even when no row comes back.
        if (!r.tipos.isEmpty()) {
          EXPECT_EQ(rs.columns.size(), r.tipos.size()) << donde << "\n-> columnas";
        }
        // Rows are compared in order, so a query with several rows needs an ORDER BY to be
        // repeatable. Joining them makes a failure show both sets whole.
        EXPECT_EQ(filas.join(u'\n').toStdString(), r.filas.join(u'\n').toStdString()) << donde;
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Archivos, CasosSql, ::testing::ValuesIn(Archivos()),
                         [](const ::testing::TestParamInfo<Archivo>& i) {
                           // googletest refuses punctuation in test names and repeated names:
                           // "a-b.test" becomes a_b, so an "a_b.test" beside it would clash.
                           QString n = i.param.nombre;
                           n.chop(5);  // ".test"
                           for (QChar& c : n)
                             if (!c.isLetterOrNumber()) c = u'_';
                           return n.toStdString();
                         });

// The reader refuses what it cannot read, so a mistyped file fails instead of
// passing with fewer cases.
TEST(LectorDeCasosSql, UnArchivoMalFormadoNoPasaComoVacio) {
  testsupport::TempDir tmp;
  // In the second text the expected row "1" is taken as batch text, and the end comes without a
  // separator. In the third, the blank line ends the batch before it has a line.
  const struct {
    const char* texto;
    const char* problema;
  } casos[] = {
      {"statment ok\nSELECT 1\n", "registro desconocido"},
      {"query I\nSELECT 1\n1\n", "sin \"----\""},
      {"statement ok\n\nSELECT 1\n", "sin lote"},
  };
  for (const auto& c : casos) {
    const QString ruta = tmp.write(QStringLiteral("x.test"), c.texto);
    // Only a fragment is looked for, because problema starts with the line number.
    EXPECT_TRUE(Leer(ruta).problema.contains(QString::fromUtf8(c.problema))) << c.texto;
  }
  // A good text with a comment, a typed query and an error record checks that the blank line
  // closes the first record's rows and that the second needs none.
  const Archivo bien = Leer(
      tmp.write(QStringLiteral("y.test"),
                "# c\nquery IT\nSELECT 1, 'a'\n----\n1 | a\n\nstatement error 208\nSELECT * FROM NO\n"));
  ASSERT_TRUE(bien.problema.isEmpty());
  ASSERT_EQ(bien.registros.size(), 2);
  EXPECT_EQ(bien.registros[0].filas, QStringList{QStringLiteral("1 | a")});
  EXPECT_EQ(bien.registros[1].numeroError, 208);
}

}  // namespace
