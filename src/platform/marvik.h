#pragma once
// The suite's utility library: the classes and global objects that every
// part of the program calls for small shared services (fixed-width texts,
// numbers from texts, paths, computer and user names, INI values, shell
// opening, the password encoding, the generic error dialog, keyboard
// navigation of entry fields, the file dialog).
//
// Paths use the platform's separator ("/" here); BarraFinal and PartirRuta
// also accept "\" in what they are given, since texts written by the suite
// on Windows may reach them.

#include "platform/vberror.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>

class QWidget;
class QLineEdit;

namespace plat {

// A failing call of the library where the call has no failure value of its
// own (the suite's library raises an error in the caller).
class LibError : public std::runtime_error {
 public:
  explicit LibError(VbError e) : std::runtime_error(e.description.toStdString()), error(std::move(e)) {}
  VbError error;
};

class Funciones {
 public:
  // The text cut at, or blank-padded on the right to, exactly `width`.
  QString LargoFijo(const QString& text, int width) const;
  // The number a text holds (currency): its leading number after blanks,
  // with "." or "," as the decimal mark (reading stops at a second mark or any
  // other character), rounded half to even to four decimals; blank or no
  // number gives 0.
  double ValorNumerico(const QString& text) const;
  // The same reading kept exact: the count of ten-thousandths (currency's
  // own form); nothing when the number lies beyond currency's range
  // (+-922337203685477.5807), where ValorNumerico gives the nearest double.
  std::optional<qint64> ValorMoneda(const QString& text) const;
  // A whole number from a text: ValorNumerico rounded half to even.
  long ValorEntero(const QString& text) const;
  // A field value; Null (or an invalid QVariant) gives an empty text.
  QVariant ValorCampo(const QVariant& value) const;
  // Number of blank-separated words.
  int ContarPalabras(const QString& text) const;
  // The text without any occurrence of the given characters (up to three;
  // empty arguments are ignored).
  QString QuitarCaracteres(const QString& text, const QString& c1, const QString& c2 = {}, const QString& c3 = {}) const;
  // Every occurrence replaced (case-sensitive, left to right, no rescan).
  QString Reemplazar(const QString& text, const QString& searched, const QString& replacement) const;
  QString ReemplazarTexto(const QString& text, const QString& searched, const QString& replacement) const;
  // The suite's fixed-width code form: the code without edge blanks,
  // right-aligned with blanks to the width (4 when none is given; the suite
  // also asks for 25). A code as long as the width or longer is never cut.
  QString FormatoCodigo(const QString& code, std::optional<int> width = std::nullopt) const;
  // The generic error dialog (Abort/Retry/Ignore unless `buttons` says
  // otherwise) through the prompt interface. 4 retry, 5 skip, else leave.
  int DialogoError(const VbError& error, std::optional<int> buttons = std::nullopt, const QString& routine = {}) const;
  // Password encoding: authenticated encryption under the installation key
  // (passwordKeyFile(), created with mode 0600 on first use). The output is
  // printable and holds no comma, quote, semicolon, line break or edge blank.
  // Desencriptar of a tampered, cut or foreign text gives nullopt, and so
  // does a missing or unsafe key file; an empty text gives an empty text.
  // Encriptar throws LibError when the key cannot be made or is unsafe
  // (a key file that others can read, or that another user owns), and when
  // the key file is missing while the installation settings already hold
  // encoded values: a new key could never decode them, so none is made
  // (passwordKeyProblem() and the error say how to recover).
  QString Encriptar(const QString& plain) const;
  std::optional<QString> Desencriptar(const QString& encoded) const;
  // The path ending in exactly one "/" (trailing "/" and "\" replaced);
  // an empty path stays empty rather than becoming the root folder.
  QString BarraFinal(const QString& path) const;
  // Splits a path. folder ends in a separator; extension has no dot; drive is
  // the mount point of the volume that holds the path.
  void PartirRuta(const QString& path, QString* folder, QString* file = nullptr, QString* extension = nullptr,
                  QString* drive = nullptr) const;
  // The library's window set-up; nothing is read back. The program's windows
  // need none, so it does nothing.
  void PrepararFormulario(QWidget* window, bool option) const;
};

class Sistema {
 public:
  QString NombrePC() const;         // the computer name (short host name)
  QString UsuarioPC() const;        // the login name of the user
  QString CarpetaTemporal() const;  // the per-user temporary folder
  // Opens a file, folder or http(s) address with its associated program
  // (ZQ_OPEN_COMMAND, default xdg-open, given the target as one argument), or
  // starts a program file (a binary or "#!" script with execute permission)
  // with the parameters split as a command line would be, never through a
  // shell; no waiting. One pair of double quotes around the target is
  // dropped. Above 32 is success: the process id of what was started, or 33
  // when that id is 32 or less. Failures: 2 target not found, 3 working
  // folder not found, 11 program could not start, 31 no associated program
  // (other address schemes, other verbs than "open", no opener).
  qint64 EjecutarShell(qint64 window, const QString& verb, const QString& file, const QString& parameters,
                       const QString& folder, int show) const;
};

class ArchivoIni {
 public:
  // `file` without a folder lives in the program folder, found there whatever
  // its letter case; the rules are those of platform/inifile.h.
  QString LeerIni(const QString& file, const QString& section, const QString& key, const QString& defaultValue) const;
  bool GrabarIni(const QString& file, const QString& section, const QString& key, const QString& value) const;
};

// Implemented by the window layer (platform_ui): only windows use it.
class Controles {
 public:
  // Enter (and Tab) end an entry.
  bool EsTeclaAvance(int keyCode) const;
  // Moves the focus to the next control of the window that has the focus
  // that takes Tab focus (Shift held, Up or Backtab move back). Key codes
  // may be VB's (9, 13, 38) or Qt's.
  void Avanzar(int keyCode) const;
  // Changes or drops (sets to 0) the typed character by the box's tag
  // (the "Tag" dynamic property; "FMTHORA": an hour "hh:nn", so only digits
  // and ":" that keep the text in that shape pass). Control characters
  // (below 32: backspace, Enter, clipboard keys) always pass.
  void FiltrarTecla(QLineEdit* box, int& charCode) const;
  // Position in `controls` of the first element bound to the data field (the
  // "DataField" dynamic property, letter case ignored), -1 when none.
  short IndiceCampo(const QString& dataField, const QList<QWidget*>& controls) const;
};

class DialogoArchivos {
 public:
  QString TituloDialogo;
  QString Filtro;  // description|pattern pairs joined by "|"
  QString NombreArchivo;
  bool FueCancelado = false;
  // Shows the open dialog; a run that cannot ask a person (unattended or
  // scripted prompts) shows nothing and reports a cancellation.
  void MostrarAbrir();
};

// A "description|pattern|description|pattern" filter in Qt's form
// ("description (pattern)" entries joined by ";;"; ";" between patterns
// becomes a blank).
QString qtNameFilter(const QString& filtro);

// The key file of the password encoding: ZQ_KEY_FILE or the installation
// setting "Instalacion/ArchivoClave" (platform/instalacion.h), otherwise
// "zq-backup/clave.key" in the user's configuration folder.
QString passwordKeyFile();

// What is wrong with the key file, in words that name the file and the
// problem (missing, a link, not a regular file, another user's, readable by
// others, wrong size, unreadable); nullopt when it can be used.
std::optional<QString> passwordKeyProblem();

// How many encoded values the installation settings hold (texts in the
// encoded form anywhere in ZQ_BACKUP.ini).
int encodedValuesInInstallation();

class Entorno {
 public:
  void AsignarCarpeta(const QString& folder);
  QString Carpeta() const;

 private:
  QString folder_;
};

// The global objects, created on first use and kept for the run.
Funciones& gLibFunciones();
Sistema& gLibSistema();
ArchivoIni& gLibIni();
Controles& gLibControles();
Entorno& gLibEntorno();

}  // namespace plat
