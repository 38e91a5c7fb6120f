/*
 * Reads and appends the comma-separated entries of the registered connections. For reading,
 * LectorBases loads the whole file as text and moves one position through it; Leer takes five
 * fields at a time from LeerCampo, which knows nothing of entries. For writing, AgregarBaseArchivo
 * supplies the path and port kept in gArchivoBases and gPuertoBases, and AgregarEntradaBases
 * checks the values, encodes the password and appends the line LineaEntradaBase builds. The checks
 * refuse what the reader would split or alter, so both halves must change together.
 */
#include "data/basestxt.h"

#include "platform/settingsfile.h"

#include "data/vbtexto.h"
#include "platform/cp1252.h"
#include "platform/filefinder.h"
#include "platform/folders.h"
#include "platform/marvik.h"
#include "platform/textfile.h"
#include "platform/vb.h"

#include <QFile>
#include <QFileInfo>

namespace data {

namespace vb = plat::vb;

namespace {

const QString kNombreArchivo = QStringLiteral("BASES.TXT");

bool EsBlancoInicial(QChar c) { return c == u' ' || c == u'\t'; }
bool EsFinLinea(QChar c) { return c == u'\r' || c == u'\n'; }

// Error 5 in the form the writer returns it; `campo` is the Spanish name of the value, put into
// the message for the operator.
plat::VbError ErrorValor(const QString& campo) {
  return {5,
          QStringLiteral("El valor de %1 no puede guardarse en el archivo de conexiones "
                         "(lleva una coma, comillas, un salto de línea o un carácter que el archivo no admite).")
              .arg(campo),
          QStringLiteral("AgregarBaseArchivo")};
}

}  // namespace

// ------------------------------------------------------------ reading

LectorBases::LectorBases(QString texto) : texto_(std::move(texto)) {}

// A path that matches no file gives 53 here; other failures come from readSettingsFile through the
// same `error`.
std::optional<LectorBases> LectorBases::Abrir(const QString& ruta, plat::VbError* error) {
  const QString real = plat::findFilePath(ruta);
  if (real.isEmpty()) {
    if (error) *error = vb::error(53, QStringLiteral("BASES.TXT"));
    return std::nullopt;
  }
  // A settings file: a FIFO or device planted under its name is refused,
  // never waited on, and the size is bounded.
  const auto bytes = plat::readSettingsFile(real, error);
  if (!bytes) return std::nullopt;
  return LectorBases(plat::fromCp1252(*bytes));
}

// Looks at the position only, not at what is left. After a last entry closed by CR LF it is true,
// but one more empty line makes it false, and the next Leer gets one empty field and then error
// 62.
bool LectorBases::Fin() const { return pos_ >= texto_.size(); }

// Takes one field and its delimiter, leaving pos_ on the start of the next. `"A, B" x,DB` gives
// "A, B", drops " x", and the next call gives "DB".
bool LectorBases::LeerCampo(QString* campo) {
  const qsizetype n = texto_.size();
  while (pos_ < n && EsBlancoInicial(texto_.at(pos_))) ++pos_;
  // Only the end of the text gives false; an empty field is a success. So "a,b,c,d," with nothing
  // after it lacks a fifth field, while the same text followed by CR LF has an empty one.
  if (pos_ >= n) return false;
  campo->clear();
  if (texto_.at(pos_) == u'"') {
    // Inside quotes commas and line breaks are plain text, and a quote that is not closed takes
    // the rest of the file.
    const qsizetype inicio = ++pos_;
    while (pos_ < n && texto_.at(pos_) != u'"') ++pos_;
    *campo = texto_.mid(inicio, pos_ - inicio);
    if (pos_ < n) ++pos_;  // the closing quote
    while (pos_ < n && texto_.at(pos_) != u',' && !EsFinLinea(texto_.at(pos_))) ++pos_;
  } else {
    const qsizetype inicio = pos_;
    while (pos_ < n && texto_.at(pos_) != u',' && !EsFinLinea(texto_.at(pos_))) ++pos_;
    *campo = vb::rtrim(texto_.mid(inicio, pos_ - inicio));
  }
  // The delimiter goes with the field: a comma, CR LF, a lone CR or LF.
  if (pos_ < n) {
    const QChar c = texto_.at(pos_++);
    // CR LF must go as one delimiter; otherwise the LF would count as an extra empty field and
    // shift the fields that follow.
    if (c == u'\r' && pos_ < n && texto_.at(pos_) == u'\n') ++pos_;
  }
  return true;
}

bool LectorBases::Leer(EntradaBase* entrada, plat::VbError* error) {
  *entrada = EntradaBase{};
  // This order is the order of the fields in the file, and must match the one LineaEntradaBase
  // writes.
  QString* campos[] = {&entrada->descripcion, &entrada->baseDatos, &entrada->login, &entrada->password, &entrada->servidor};
  for (QString* campo : campos) {
    if (!LeerCampo(campo)) {
      if (error) *error = vb::error(62, QStringLiteral("BASES.TXT"));
      return false;
    }
  }
  if (error) error->clear();
  return true;
}

// ------------------------------------------------------------ writing

QString RutaBasesPrograma() { return plat::pathForWriting(plat::programFolder(), kNombreArchivo); }

// Returns a reference to a static, so assigning to the result changes the setting for later calls.
QString& gArchivoBases() {
  static QString valor;
  return valor;
}

QString& gPuertoBases() {
  static QString valor;
  return valor;
}

// An empty text is valid. Blanks at the ends are not refused here, because LineaEntradaBase trims
// the main fields.
bool ValorCampoBasesValido(const QString& valor) {
  if (!plat::isCp1252(valor)) return false;
  for (const QChar c : valor) {
    if (c == u',' || c == u'"' || c.unicode() < 32 || c.unicode() == 127) return false;
  }
  return true;
}

// Only joins; the values must have passed ValorCampoBasesValido already. Server " SRV " with the
// Oracle mark, no address and port 1521 gives "#SRV:1521"; with address DIR it gives
// "#SRV/DIR:1521".
QString LineaEntradaBase(const QString& descripcion, const QString& baseDatos, const QString& login,
                         const QString& passwordCodificado, const QString& servidor, const QString& direccion, bool oracle,
                         const QString& puerto) {
  QString sufijo;
  // An address brings its ":" even when the port is empty: "/DIR:".
  if (!vb::trim(direccion).isEmpty()) sufijo = QStringLiteral("/") + direccion + QStringLiteral(":") + puerto;
  else if (!vb::trim(puerto).isEmpty()) sufijo = QStringLiteral(":") + puerto;
  // Blanks typed around the server are not written, also with the Oracle mark.
  const QString server = (oracle ? QStringLiteral("#") : QString()) + vb::trim(servidor);
  return vb::trim(descripcion) + u',' + vb::trim(baseDatos) + u',' + vb::trim(login) + u',' + vb::trim(passwordCodificado) +
         u',' + server + sufijo;
}

plat::VbError AgregarEntradaBases(const QString& ruta, const QString& descripcion, const QString& baseDatos,
                                  const QString& login, const QString& password, const QString& servidor,
                                  const QString& direccion, bool oracle, const QString& puerto) {
  // The plain password is not in this list because it is not what gets stored; its encoded form is
  // checked further down.
  const std::pair<const QString*, const char*> valores[] = {
      {&descripcion, "la descripción"}, {&baseDatos, "la base de datos"}, {&login, "el usuario"},
      {&servidor, "el servidor"},       {&direccion, "la dirección"},     {&puerto, "el puerto"}};
  for (const auto& [valor, nombre] : valores) {
    if (!ValorCampoBasesValido(*valor)) return ErrorValor(QString::fromUtf8(nombre));
  }

  const QString destino = plat::resolveForWriting(ruta);

  // Whether the file ends in a line break: its last line is what follows the
  // last CR LF. A missing or empty file has an empty last line.
  bool separar = false;
  if (QFileInfo::exists(destino)) {
    plat::VbError err;
    const auto bytes = plat::readBytes(destino, &err);
    if (!bytes) return err;
    const QString texto = plat::fromCp1252(*bytes);
    // A file ending "...,SRV" leaves a non-blank last line and needs the separator; one ending
    // "...,SRV" and CR LF leaves an empty one and does not.
    const qsizetype corte = texto.lastIndexOf(QStringLiteral("\r\n"));
    const QString ultima = corte < 0 ? texto : texto.mid(corte + 2);
    // A last line that itself ends in a lone CR or LF did end in a line
    // break; another CR would only add an empty field to the next entry.
    separar = !vb::trim(ultima).isEmpty() && !ultima.endsWith(u'\r') && !ultima.endsWith(u'\n');
  }

  QString codificado;
  try {
    // The library reports failure by throwing; it is turned into a returned error here, before the
    // file is opened for writing.
    codificado = plat::gLibFunciones().Encriptar(password);
  } catch (const plat::LibError& e) {
    return e.error;
  }
  // Blanks at either end of the encoded text are refused as well: the line is written trimmed, so
  // they would be lost and the password would not decode to the same value.
  if (!ValorCampoBasesValido(codificado) || codificado != vb::trim(codificado))
    return ErrorValor(QStringLiteral("la contraseña codificada"));

  // The separator is a lone CR, which LeerCampo accepts as a line end, so the old last entry
  // closes and the new one starts at its own first field.
  const QString linea = (separar ? QStringLiteral("\r") : QString()) +
                        LineaEntradaBase(descripcion, baseDatos, login, codificado, servidor, direccion, oracle, puerto) +
                        QStringLiteral("\r\n");

  QFile f(destino);
  // A new file holds passwords (encoded) and is for its owner only.
  const bool ok = QFileInfo::exists(destino)
                      ? f.open(QIODevice::WriteOnly | QIODevice::Append)
                      : f.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (!ok) {
    // 75 when the folder exists but the file cannot be opened, 76 when the folder itself is
    // missing; a denied permission takes precedence as 70.
    const long numero = QFileInfo(QFileInfo(destino).absolutePath()).isDir() ? 75 : 76;
    plat::VbError e = vb::error(f.error() == QFileDevice::PermissionsError ? 70 : numero, QStringLiteral("BASES.TXT"));
    return e;
  }
  const QByteArray datos = plat::toCp1252(linea);
  // The flush makes a full disk show up here as error 61 instead of going unnoticed at close.
  if (f.write(datos) != datos.size() || !f.flush()) {
    plat::VbError e = vb::error(61, QStringLiteral("BASES.TXT"));  // Disk full
    return e;
  }
  f.close();
  return {};
}

plat::VbError AgregarBaseArchivo(const QString& descripcion, const QString& baseDatos, const QString& login,
                                 const QString& password, const QString& servidor, const QString& direccion, bool& oracle) {
  // The default path is stored, so later calls keep using it until someone assigns another. Its
  // letter case need not match the file on disk, as AgregarEntradaBases resolves it.
  if (vb::trim(gArchivoBases()).isEmpty()) gArchivoBases() = plat::programFolder() + u'/' + kNombreArchivo;
  return AgregarEntradaBases(gArchivoBases(), descripcion, baseDatos, login, password, servidor, direccion, oracle,
                             gPuertoBases());
}

}  // namespace data
