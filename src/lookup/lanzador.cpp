/*
 * Stands in for the New button's launcher until one is installed: it shows a message and reports
 * process id 0, from one shared instance.
 */
#include "lookup/lanzador.h"

#include "platform/prompts.h"

namespace lookup {

void ProgramasSuite::MenuExes(QString&, QString&, qint64& pid) {
  pid = 0;
  plat::MsgBox(QStringLiteral("Opcion no Implementada!\r\nComuniquese con su proveedor de sistemas"), plat::vbOKOnly,
               QStringLiteral("Atencion"));
}

}  // namespace lookup

template <>
lookup::ProgramasSuite& plat::DefaultService<lookup::ProgramasSuite>::get() {
  static lookup::ProgramasSuite ninguno;
  return ninguno;
}
