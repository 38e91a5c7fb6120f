// The query-mask file: the default masks byte for byte, appending, the
// lookup by table name, and the writer reached through the session start.

#include "lookup/mascaras.h"
#include "lookup/ui/lib_clscons3.h"

#include "support/session_fixture.h"
#include "support/temp_dir.h"

#include "platform/folders.h"
#include "platform/servicio.h"

#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using lookup::kLargoMascara;

QByteArray campo(const char* texto, int ancho) {
  // The text must not be longer than the width. A longer one would come back uncut and push every
  // later field of the record out of place.
  QByteArray b(texto);
  return b + QByteArray(ancho - b.size(), ' ');
}
QByteArray registro(const char* titulo, const char* tabla, const char* campos) {
  // Title, table, columns and a blank fourth field start at offsets 0, 100, 200 and 700. The line
  // end sits at 1200, which makes each record 1202 bytes.
  return campo(titulo, 100) + campo(tabla, 100) + campo(campos, 500) + QByteArray(500, ' ') + "\r\n";
}

// The eleven records as they must stand on disk.
QByteArray DefectosEsperados() {
  // The order of the records is part of what is checked, since the comparison is over the whole
  // file.
  return registro("ARTICULOS", "V_MA_ARTICULOS", "|DESCRIPCION|IDARTICULO|") +
         registro("CLIENTES", "VT_CLIENTES", "|RAZON_SOCIAL|CODIGO|CONTACTO|") +
         registro("PROVEEDORES", "VT_PROVEEDORES", "|RAZON_SOCIAL|CODIGO|") +
         registro("CONTACTOS", "MA_CONTACTOS", "|Nombre_y_Apellido|Domicilio|Localidad|Telefono|") +
         registro("VENDEDORES", "V_TA_VENDEDORES", "|NOMBRE|IDVENDEDOR|") +
         registro("TECNICOS", "V_TA_TECNICOS", "|NOMBRE|IDTECNICO|") +
         registro("MANTENIMIENTOS", "V_MA_MANTENIMIENTOS", "|DESCRIPCION|CODIGO|") +
         registro("CUENTAS", "MA_CUENTAS", "|DESCRIPCION|CODIGO|") +
         registro("TAREAS", "V_TA_Tareas", "|Descripcion|IdTarea|") +
         registro("UnidadNegocio", "V_TA_UnidadNegocio", "|Descripcion|Codigo|") +
         registro("DEPOSITO", "V_TA_DEPOSITO", "|Descripcion|IdDeposito|");
}

TEST(MascarasArchivo, NuevoArchivoTieneLasOnceMascarasExactas) {
  testsupport::TempDir dir;
  const QString ruta = dir.file("consultas.vtq");
  ASSERT_FALSE(lookup::CrearMascarasConsultas(ruta).isError());
  const QByteArray b = dir.read("consultas.vtq");
  // Eleven records of 1202 bytes make 13222. Checking the size first gives a readable failure
  // before the long byte comparison.
  EXPECT_EQ(b.size(), 13222);
  EXPECT_EQ(b, DefectosEsperados());
}

TEST(MascarasArchivo, AgregaDetrasDelUltimoRegistroEnteroYPisaElParcial) {
  testsupport::TempDir dir;
  // The file holds 1202 + 100 = 1302 bytes, that is, one whole record. Writing therefore starts at
  // offset 1202, over the cut piece, and the new records are long enough to cover all of it.
  // Starting at the end of the file instead would leave every later record 100 bytes off.
  const QByteArray uno = registro("X", "T_UNO", "|A|B|");
  // One whole record and 100 bytes of a cut one.
  const QString ruta = dir.write("consultas.vtq", uno + QByteArray(100, 'z'));
  ASSERT_FALSE(lookup::CrearMascarasConsultas(ruta).isError());
  const QByteArray b = dir.read("consultas.vtq");
  EXPECT_EQ(b, uno + DefectosEsperados());
}

TEST(MascarasArchivo, CarpetaQueNoSePuedeEscribirDevuelveElError) {
  testsupport::TempDir dir;
  // The folder no/existe isn't there, so the file can't be created. The free function hands the
  // error back as a value, while the writer object used by the session start throws it.
  const plat::VbError e = lookup::CrearMascarasConsultas(dir.file("no/existe/consultas.vtq"));
  EXPECT_TRUE(e.isError());
  lookup::MascarasDelPrograma escritor;
  EXPECT_THROW(escritor.Crear(dir.file("no/existe/consultas.vtq")), plat::LibError);
}

TEST(MascarasArchivo, CodificarCortaYRellenaCadaCampo) {
  lookup::MascaraConsulta m;
  // 150 letters go into a field of 100: the excess is cut and the table still starts at byte 100.
  m.Titulo = QString(150, QLatin1Char('t'));
  m.Tabla = QStringLiteral("ÑANDU");
  m.Campos = QStringLiteral("|A|");
  m.FinLinea = QStringLiteral("\r\n");
  const QByteArray b = lookup::CodificarMascara(m);
  ASSERT_EQ(b.size(), kLargoMascara);
  EXPECT_EQ(b.left(100), QByteArray(100, 't'));
  // Ñ takes one byte, D1, so the widths count bytes of a single-byte code page. The literal is
  // split in two because the A after \xD1 would otherwise be read as another hex digit.
  EXPECT_EQ(b.mid(100, 5), QByteArray("\xD1"
                                      "ANDU"));
  // Five bytes of name and 95 blanks fill the table field exactly, up to offset 200 where the
  // columns begin.
  EXPECT_EQ(b.mid(105, 95), QByteArray(95, ' '));
  EXPECT_EQ(b.mid(200, 3), QByteArray("|A|"));
  EXPECT_EQ(b.right(2), QByteArray("\r\n"));
  // Decoding keeps the padding of the field, hence the trim before comparing.
  EXPECT_EQ(lookup::DecodificarMascara(b).Tabla.trimmed(), QStringLiteral("ÑANDU"));
}

struct CasoBusqueda {
  const char* nombre;
  const char* buscado;
  bool encuentra;
  const char* tabla;
  const char* campos;
};
// GoogleTest uses this to print the case's name in its messages instead of the raw bytes of the
// struct.
void PrintTo(const CasoBusqueda& c, std::ostream* os) { *os << c.nombre; }

class MascarasBusqueda : public ::testing::TestWithParam<CasoBusqueda> {};

TEST_P(MascarasBusqueda, ClaveEsLaTablaSinImportarMayusculasNiRelleno) {
  const CasoBusqueda c = GetParam();
  // The odd records go behind the eleven defaults, so that the search has to walk past these to
  // reach them.
  QByteArray contenido = DefectosEsperados();
  // A record written by another tool: its key padded with NULs and 255s.
  QByteArray raro = registro("OTRO", "", "|CODIGO|");
  // The replacement is 7 + 50 + 43 = 100 bytes, exactly the field's width. Any other length would
  // shift the records added after this one and the T_UNA and T_BLANCA cases would fail for the
  // wrong reason.
  raro.replace(100, 100, QByteArray("T_NULOS") + QByteArray(50, '\0') + QByteArray(43, '\xFF'));
  contenido += raro;
  contenido += registro("UNA", "T_UNA", "|SOLA|");
  contenido += registro("BLANCA", "T_BLANCA", "");
  // A second record for a table that the defaults already hold: the first one in the file must
  // win, so its column OTRA must not show up.
  contenido += registro("SEGUNDA", "VT_CLIENTES", "|OTRA|");
  const auto m = lookup::BuscarMascaraEn(contenido, QString::fromUtf8(c.buscado));
  ASSERT_EQ(m.has_value(), c.encuentra);
  // For the cases that expect nothing there is no value to look into, so the test ends here.
  if (!m) return;
  // The table comes back as the file spells it, not as the caller typed it: v_ta_tareas gives
  // V_TA_Tareas.
  EXPECT_EQ(m->tabla, QString::fromUtf8(c.tabla));
  EXPECT_EQ(m->campos, QString::fromUtf8(c.campos));
  EXPECT_EQ(m->filtro, QString());
}

// The bars around and between the columns turn into commas, so |DESCRIPCION|CODIGO| would read
// DESCRIPCION,CODIGO, and blank columns turn into an asterisk. ARTICULOS finds nothing because it
// is a title; its table is V_MA_ARTICULOS.
INSTANTIATE_TEST_SUITE_P(
    Casos, MascarasBusqueda,
    ::testing::Values(CasoBusqueda{"Registro9Minusculas", "v_ta_tareas", true, "V_TA_Tareas", "Descripcion,IdTarea"},
                      CasoBusqueda{"Registro9ConBlancos", "  V_TA_TAREAS  ", true, "V_TA_Tareas", "Descripcion,IdTarea"},
                      CasoBusqueda{"TituloNoEsClave", "ARTICULOS", false, "", ""},
                      CasoBusqueda{"RellenoDeNulos", "t_nulos", true, "T_NULOS", "CODIGO"},
                      CasoBusqueda{"UnaColumna", "T_UNA", true, "T_UNA", "SOLA"},
                      CasoBusqueda{"CamposEnBlanco", "T_BLANCA", true, "T_BLANCA", "*"},
                      CasoBusqueda{"PrimeraGana", "VT_CLIENTES", true, "VT_CLIENTES", "RAZON_SOCIAL,CODIGO,CONTACTO"},
                      CasoBusqueda{"Inexistente", "NADA", false, "", ""}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST(MascarasArchivo, ArchivoQueNoSeLeeNoDaMascara) {
  testsupport::TempDir dir;
  // A file that can't be read gives an empty result, the same answer as a table without a mask.
  EXPECT_FALSE(lookup::BuscarMascara(dir.file("no-esta.vtq"), "VT_CLIENTES"));
  const QString ruta = dir.file("consultas.vtq");
  ASSERT_FALSE(lookup::CrearMascarasConsultas(ruta).isError());
  const auto m = lookup::BuscarMascara(ruta, "vt_proveedores");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->campos, "RAZON_SOCIAL,CODIGO");
}

// Through the real session start, with the program's writer installed.
class MascarasSesion : public sesiontest::BancoSesion {
 protected:
  // Returns the exit code when the session start ends the program, and no value when it comes back
  // normally. The tests therefore expect nullopt.
  std::optional<int> Verifica() {
    QString cs;
    try {
      session::VerificaConexion(false, Linea(), cs, 3);
    } catch (const session::FinPrograma& f) {
      return f.codigo;
    }
    return std::nullopt;
  }
  QString Ruta() const { return QDir(plat::programFolder()).filePath("consultas.vtq"); }
  lookup::MascarasDelPrograma escritor;
  // Declared after escritor because it is built from it. Members are destroyed in reverse order,
  // so the registration goes away before the writer does.
  plat::ScopedService<session::MascarasConsultas> guarda{escritor};
};

TEST_F(MascarasSesion, InicioSinArchivoLoCreaExacto) {
  // A file left in the program folder would be kept as it is, so it has to be removed for the
  // creation to be exercised.
  QFile::remove(Ruta());
  ASSERT_EQ(Verifica(), std::nullopt);
  QFile f(Ruta());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), DefectosEsperados());
  // Both sides are resolved to their canonical form, since the same file can be written as a path
  // in more than one way.
  EXPECT_EQ(QFileInfo(session::gConsultaSesion().gRutaMascaraConsultas).canonicalFilePath(),
            QFileInfo(Ruta()).canonicalFilePath());
  // The shared lookup object takes what the session start prepared.
  EXPECT_TRUE(lookup::gConsulta().gUsarMascarasConsultas);
  // The session start fills its own lookup settings; the shared object of the lookup module must
  // show the same path and connection string.
  EXPECT_EQ(lookup::gConsulta().gRutaMascaraConsultas, session::gConsultaSesion().gRutaMascaraConsultas);
  EXPECT_EQ(lookup::gConsulta().gConnString, data::DBPrincipal().gConnString);
}

TEST_F(MascarasSesion, ArchivoExistenteAunVacioQuedaIntacto) {
  // Whether the file exists is what decides, not what it holds: zero bytes and text that is no
  // mask are both left alone.
  for (const QByteArray& contenido : {QByteArray(), QByteArray("no es una mascara")}) {
    QDir().mkpath(plat::programFolder());
    QFile f(Ruta());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contenido);
    // Closing flushes the bytes to disk; the session start has to find the finished file.
    f.close();
    ASSERT_EQ(Verifica(), std::nullopt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), contenido);
    f.close();
  }
}

}  // namespace
