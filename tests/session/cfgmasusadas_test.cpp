// The most-used settings over a configuration held in memory.

#include "session/cfgmasusadas.h"
#include "session/estado.h"

#include <gtest/gtest.h>

#include <QMap>

using namespace session;

namespace {

// The loader's sources over the test's rows.
class FuentesEnMemoria final : public FuentesMasUsadas {
 public:
  // Walks the map instead of looking the key up, because QMap compares case-sensitively and the
  // loader's spelling may differ from the test's. A missing key gives one blank, as the real store
  // does.
  QString Cfg(const QString& k) override {
    for (auto it = filas.cbegin(); it != filas.cend(); ++it)
      if (it.key().compare(k.trimmed(), Qt::CaseInsensitive) == 0) return it.value();
    return QStringLiteral(" ");
  }
  // Writes are only recorded and never reach filas, so a later read still sees the seeded value.
  void GrabaCfg(const QString& k, const QString& v) override { escritas.append(k + "=" + v); }
  std::optional<FilaUsuario> FilaDeUsuario(const QString&) override { return usuario; }
  // Keeps the code it was asked for so a test can check its padding. The error pointer is left
  // untouched: this source never fails.
  std::optional<FilaUnidadNegocio> UnidadNegocio(const QString& codigo, plat::VbError*) override {
    codigoPedido = codigo;
    return unidad;
  }
  QString NombrePrograma() override { return QStringLiteral("ZQ_BACKUP"); }

  QMap<QString, QString> filas;
  QStringList escritas;
  std::optional<FilaUsuario> usuario;
  std::optional<FilaUnidadNegocio> unidad;
  QString codigoPedido;
};

// The loader reads through the registered source and leaves its results in two globals, the
// session state and gMasUsadas. Tests fill the rows first, then load, then inspect those globals.
class MasUsadasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both globals outlive a test, so values loaded by the previous one would otherwise pass for
    // defaults.
    data::gSesion() = data::SessionState{};
    gMasUsadas() = MasUsadas{};
  }
  void TearDown() override { data::gSesion() = data::SessionState{}; }

  FuentesEnMemoria fuentes_;
  // Declared after fuentes_, so it is destroyed first and the registered service never refers to a
  // dead object. The references below also need fuentes_ to exist before them.
  plat::ScopedService<FuentesMasUsadas> guarda_{fuentes_};
  QMap<QString, QString>& filas_ = fuentes_.filas;
  QStringList& escritas_ = fuentes_.escritas;
  std::optional<FilaUsuario>& usuario_ = fuentes_.usuario;
  std::optional<FilaUnidadNegocio>& unidad_ = fuentes_.unidad;
  QString& codigoPedido_ = fuentes_.codigoPedido;
};

TEST_F(MasUsadasTest, TablaVaciaDaLosValoresPorOmision) {
  // Starts from another name to show that loading resets it to the lower-case default.
  data::gSesion().gTablaConfig = "TA_CONFIGURACION2";
  CfgMasUsadas("/prog/");
  const MasUsadas& m = gMasUsadas();
  const data::SessionState& g = data::gSesion();
  EXPECT_FALSE(m.gMostrarStockEnConsultas);
  EXPECT_FALSE(g.gSSConfidencialidad);
  EXPECT_FALSE(m.gUtilizarFechaDia);
  // A missing key leaves this setting on, unlike the other switches checked here.
  EXPECT_TRUE(m.gModuloOrdenDeTrabajo);
  EXPECT_FALSE(m.gVModificaCPrecio);
  EXPECT_FALSE(m.gCModificaCPrecio);
  EXPECT_FALSE(m.gMaderera);
  EXPECT_FALSE(m.gPideClaveStockNeg);
  EXPECT_FALSE(m.gPideClaveMarkUpBase);
  EXPECT_FALSE(m.gPideClaveLimiteCredito);
  EXPECT_EQ(m.gTituloClientes, "");
  // Kept exactly as read, with the blank of a missing key, while the title above ends up empty.
  EXPECT_EQ(m.gCantidadDecimales, " ");
  EXPECT_EQ(m.gTopDefault, "1000");
  EXPECT_EQ(m.gPeriodo, 0);
  // Without a user row the unit falls back to 1, right-aligned in four characters.
  EXPECT_EQ(m.gUNegocio, "   1");
  EXPECT_EQ(m.gCondicionIva, 1);
  EXPECT_EQ(m.gArchivoDocTareas, "/prog/QXDOCTareas.vtq");
  EXPECT_TRUE(m.gCfgMasUsadasCargada);
  // Both colours were missing, so their defaults are written back to the store as decimal text.
  EXPECT_EQ(escritas_, QStringList({"CFondo=16774118", "CLetra=0"}));
  EXPECT_EQ(g.gCFondo, kCelesteClaro);
  EXPECT_EQ(g.gCLetra, 0);
  EXPECT_EQ(g.gTablaConfig, "ta_configuracion");
  // The unit "   1" is looked up in its four-character form.
  EXPECT_EQ(codigoPedido_, "   1");
}

TEST_F(MasUsadasTest, ReglasDeColores) {
  // Equal colours (255 on 255) would be unreadable: the background is replaced and the change is
  // written. Backgrounds 16776960 and 0 are replaced in the session only, and 123 is kept as it
  // is.
  const struct {
    const char* fondo;
    const char* letra;
    qint32 fondoFinal;
    qint32 letraFinal;
    bool escribe;
  } casos[] = {
      {"255", "255", kCelesteClaro, 255, true},
      {"16776960", "0", kCelesteClaro, 0, false},
      {"0", "255", kAmarilloClaro, 255, false},
      {"123", "0", 123, 0, false},
  };
  for (const auto& c : casos) {
    filas_ = {{"CFondo", c.fondo}, {"CLetra", c.letra}};
    // Without this, the write made by the first case would still be there and the later cases
    // would seem to write too.
    escritas_.clear();
    CfgMasUsadas("/p/");
    EXPECT_EQ(data::gSesion().gCFondo, c.fondoFinal) << c.fondo << "/" << c.letra;
    EXPECT_EQ(data::gSesion().gCLetra, c.letraFinal) << c.fondo << "/" << c.letra;
    EXPECT_EQ(!escritas_.isEmpty(), c.escribe) << c.fondo << "/" << c.letra;
  }
}

TEST_F(MasUsadasTest, BlancosYMayusculasSegunCadaRegla) {
  // The blanks and the mixed case are deliberate, because each key has its own comparison rule.
  // Trimming all values alike would flip gUtilizarFechaDia and gVModificaCPrecio.
  filas_ = {{"RazonSocialPorUneg", " SI "},
            {"VALIDACODIGOBARRA", " si"},
            {"UTILIZARFECHADIA", " SI"},
            {"SS_CONFIDENCIALIDAD", "si"},
            {"V_ModificaCPrecio", " NO"},
            {"C_ModificaCPrecio", "no"},
            {"MADERERA", "x"},
            {"ModuloOrdenDeTrabajo", " no "},
            {"PERIODO", "2.5"},
            {"Top_Default", " 50"},
            {"MaxDto", " 12.5 "},
            {"CantidadDecimales", " 2 "}};
  CfgMasUsadas("/p/");
  const MasUsadas& m = gMasUsadas();
  EXPECT_TRUE(m.gRazonSocialPorUneg);
  EXPECT_TRUE(m.gValidaCodigoBarra);
  EXPECT_FALSE(m.gUtilizarFechaDia);  // compared untrimmed
  EXPECT_TRUE(data::gSesion().gSSConfidencialidad);
  EXPECT_TRUE(m.gVModificaCPrecio);  // " NO" is not "NO"
  EXPECT_FALSE(m.gCModificaCPrecio);
  // A value that is neither SI nor NO still turns this one on.
  EXPECT_TRUE(m.gMaderera);
  EXPECT_FALSE(m.gModuloOrdenDeTrabajo);
  EXPECT_EQ(m.gPeriodo, 2);  // half to even
  // Text settings keep their blanks, whereas " 12.5 " below is converted to a number despite them.
  EXPECT_EQ(m.gTopDefault, " 50");
  EXPECT_DOUBLE_EQ(m.gMaxDto, 12.5);
  EXPECT_EQ(m.gCantidadDecimales, " 2 ");
}

TEST_F(MasUsadasTest, FilaDelUsuario) {
  filas_ = {{"UsaFacturaProforma", "SI"}};
  // The user's false overrides the SI in the configuration, and the class list loses its blanks
  // and commas: " A,B,C " becomes "ABC".
  usuario_ = FilaUsuario{QVariant("  7"), QVariant(false), QVariant(" A,B,C ")};
  CfgMasUsadas("/p/");
  EXPECT_EQ(gMasUsadas().gUNegocio, "  7");
  EXPECT_FALSE(gMasUsadas().gUsaFacturaProforma);
  EXPECT_EQ(gMasUsadas().gClasesPUsa, "ABC");
}

TEST_F(MasUsadasTest, UnidadConCuitLeeSusClavesConElCodigoRecortado) {
  // The code "   1" is trimmed to build keys such as CONDICIONIVA_UN_1. The company's 5 is present
  // to show that the unit's own 3 wins when the unit has a CUIT.
  filas_ = {{"CONDICIONIVA_UN_1", " 3 "}, {"DOMICILIO_UN_1", " Calle 1 "}, {"CONDIVAEMPRESA", "5"}};
  unidad_ = FilaUnidadNegocio{QVariant("UNIDAD UNO"), QVariant("20-1"), QVariant(" 0004 ")};
  QString nombre, cuit, inicio, ingresos, iva, pdv, domicilio;
  const plat::VbError e = DatosEmpresa("   1", nombre, cuit, inicio, ingresos, iva, pdv, domicilio);
  EXPECT_FALSE(e.isError());
  EXPECT_EQ(nombre, "UNIDAD UNO");
  EXPECT_EQ(cuit, "20-1");
  EXPECT_EQ(iva, "3");
  EXPECT_EQ(domicilio, "Calle 1");
  EXPECT_EQ(pdv, "0004");
  EXPECT_EQ(gMasUsadas().gCondicionIva, 3);
}

TEST_F(MasUsadasTest, UnidadSinCuitTomaLosDatosDeLaEmpresa) {
  filas_ = {{"NOMBRE", "EMPRESA"}, {"cuit", "30-9"}, {"CONDIVAEMPRESA", "IVA X"}};
  // An empty CUIT sends name, CUIT and address to the company's keys, but the point of sale still
  // comes from this row.
  unidad_ = FilaUnidadNegocio{QVariant("UNIDAD"), QVariant(""), QVariant("2")};
  QString nombre, cuit, inicio, ingresos, iva, pdv, domicilio;
  // The error is returned alongside filled outputs, so a caller that sees it still has the
  // company's data.
  const plat::VbError e = DatosEmpresa("2", nombre, cuit, inicio, ingresos, iva, pdv, domicilio);
  EXPECT_EQ(nombre, "EMPRESA");
  EXPECT_EQ(cuit, "30-9");
  EXPECT_EQ(pdv, "2");
  EXPECT_EQ(domicilio, QString(8, ' '));  // every key missing
  EXPECT_EQ(gMasUsadas().gCondicionIvaTexto, "IVA X");
  EXPECT_TRUE(e.isError());  // a VAT condition that is no number
}

TEST_F(MasUsadasTest, CondicionIvaNoNumericaQuedaConLaDeLaEmpresa) {
  // The leading number is taken from the text, giving 4, while the full text is kept separately.
  filas_ = {{"CONDIVAEMPRESA", "4 responsable"}};
  CfgMasUsadas("/p/");
  EXPECT_EQ(gMasUsadas().gCondicionIvaTexto, "4 responsable");
  EXPECT_EQ(gMasUsadas().gCondicionIva, 4);
}

}  // namespace
