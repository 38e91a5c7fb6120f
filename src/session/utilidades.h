#pragma once
// Small text helpers of the shared services.

#include <QString>

namespace session {

// Blanks (spaces) removed at both ends, as the suite's Trim does.
QString vbTrim(const QString& s);
QString vbRTrim(const QString& s);
// The text cut at, or blank-padded to, exactly `ancho` characters.
QString largoFijo(const QString& s, int ancho);
// Number of blank-separated words.
int contarPalabras(const QString& s);
// The computer name.
QString nombrePC();

}  // namespace session

namespace session {

// A log file opened for appending without following links (created 0600
// when missing). Writes go straight to the file.
class ArchivoAnexo {
 public:
  ArchivoAnexo() = default;
  explicit ArchivoAnexo(const QString& ruta) { abrir(ruta); }
  ~ArchivoAnexo() { cerrar(); }
  ArchivoAnexo(const ArchivoAnexo&) = delete;
  ArchivoAnexo& operator=(const ArchivoAnexo&) = delete;
  bool abrir(const QString& ruta);
  bool abierto() const { return fd_ >= 0; }
  // The text in Windows-1252; false when not everything was written.
  bool escribir(const QString& texto);
  void cerrar();

 private:
  int fd_ = -1;
};

}  // namespace session
