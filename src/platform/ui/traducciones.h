#pragma once
// Qt's own texts in the suite's language: the text boxes' context menu
// (Deshacer, Cortar, Copiar, Pegar, Seleccionar todo), the file dialog and
// the standard buttons come from Qt's Spanish translations (Debian package
// qt6-translations-l10n), loaded once for the application.

namespace plat {

// Installs Qt's Spanish translations on the running application; false when
// there is no application or the translation files are not installed (Qt's
// English texts stay).
bool InstalarTraduccionesQt();

}  // namespace plat
