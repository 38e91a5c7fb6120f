#pragma once
// The logic of the option, menu and text-file pickers: the options given
// one per argument or as one list in the first argument, the check state
// carried by a check-list option's first character, the lines of a text
// file and the picker's width.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace lookup {

// The options: the elements of the first argument when it is a list (any
// further arguments ignored), else the arguments; a value that is not
// text gives an empty option.
QStringList ListaOpciones(const QVariantList& argumentos);

struct OpcionMarcada {
  QString texto;  // the option without its flag character
  bool marcada = false;
};
OpcionMarcada LeerOpcionMarcada(const QString& opcion);

// The lines of a text file (CR LF or a lone CR end a line); nullopt when the
// file does not exist. Double quotes in the path are ignored.
std::optional<QStringList> LineasArchivo(const QString& ruta);
bool ExisteArchivo(const QString& ruta);

// The picker's width in twips: 120 per character of the longest text,
// or the screen's width when that is not less.
int AnchoVentanaOpciones(int largoMaximo, int anchoPantalla);

}  // namespace lookup
