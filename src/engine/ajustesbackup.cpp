/*
 * Moves the backup settings between the two stores and one record by walking the key table, so the
 * loops hold no key names. LeerAjustes puts the default in place of a missing row and writes
 * through each key's field accessor; GuardarAjustes goes back through TextoAjuste and skips the
 * keys that are not to be saved. Only the password is decoded on reading and encoded on writing.
 * The outcome of the last backup is read and written apart from the table.
 */
#include "engine/ajustesbackup.h"

#include "platform/finprograma.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/vb.h"
#include "session/cfg.h"

#include <optional>

namespace engine {
namespace {

namespace vb = plat::vb;

const QString kEstadoBackup = QStringLiteral("ULTIMO_BCK_ESTADO");
const QString kGrupo = QStringLiteral("DATOS");

QString leer(const ClaveAjuste& k) {
  const QString nombre = NombreGuardado(k);
  return k.almacen == Almacen::Aplicacion ? session::Cfg(nombre) : session::CfgQX(nombre);
}

void grabar(const ClaveAjuste& k, const QString& valor) {
  const QString nombre = NombreGuardado(k);
  if (k.almacen == Almacen::Aplicacion) session::GrabaCfg(nombre, valor, QString(), false, kGrupo, true, false);
  else session::GrabaCfgQX(nombre, vb::trim(valor), QString(), false, kGrupo, true);
}

// The mail password as the store keeps it; nullopt (the operator told)
// when it cannot be encoded.
std::optional<QString> codificar(const QString& clave) {
  // An empty password is stored as empty, without encoding, so the operator can clear it.
  if (clave.isEmpty()) return clave;
  try {
    return plat::gLibFunciones().Encriptar(clave);
  } catch (const plat::LibError& e) {
    const QString aviso = QStringLiteral("La nueva contraseña de la cuenta de correo (ContrasenaGMAIL) no se guardó: "
                                         "no se pudo cifrar (%1). Se conserva la contraseña guardada anteriormente.")
                              .arg(e.error.description);
    if (!plat::prompter().unattended()) plat::RegistrarEnLogErrores(QStringLiteral("GrabarAjustes"), aviso);
    plat::MsgBox(aviso, plat::vbExclamation, QStringLiteral("Atencion"));
    return std::nullopt;
  }
}

}  // namespace

bool EsSi(const QString& valor) { return valor.compare(QStringLiteral("SI"), Qt::CaseInsensitive) == 0; }

QString PrefijoPC() { return plat::gLibSistema().NombrePC().toUpper() + QLatin1Char('_'); }

QString NombreGuardado(const ClaveAjuste& k) {
  const QString nombre = QLatin1String(k.nombre);
  // On a computer named "oficina", DESTINO_BCK is stored as "OFICINA_DESTINO_BCK", so computers
  // sharing a database keep separate values.
  return k.delEquipo ? PrefijoPC() + nombre : nombre;
}

QString TextoAjuste(const ClaveAjuste& k, const AjustesBackup& a) {
  AjustesBackup r = a;  // (the fields' accessors take a record they may change)
  if (const auto* si = std::get_if<CampoSiNo>(&k.campo)) return (*si)(r) ? QStringLiteral("SI") : QStringLiteral("NO");
  return std::get<CampoTexto>(k.campo)(r);
}

AjustesBackup LeerAjustes() {
  AjustesBackup a;
  for (const ClaveAjuste& k : kClavesAjustes) {
    QString v = leer(k);
    // For a yes/no key the single blank becomes "NO"; for a text the default is that same blank,
    // so nothing changes.
    if (v == QLatin1String(kSinFila)) v = QLatin1String(k.defecto);
    switch (k.tipo) {
      case TipoAjuste::SiNo: std::get<CampoSiNo>(k.campo)(a) = EsSi(v); break;
      case TipoAjuste::Texto: std::get<CampoTexto>(k.campo)(a) = v; break;
      case TipoAjuste::Clave:
        // The decoding gets the trimmed text, but the fallback is the stored text untrimmed.
        std::get<CampoTexto>(k.campo)(a) = plat::gLibFunciones().Desencriptar(vb::trim(v)).value_or(v);
        break;
    }
  }
  return a;
}

void GuardarAjustes(const AjustesBackup& a) {
  for (const ClaveAjuste& k : kClavesAjustes) {
    if (!k.grabable) continue;
    const QString v = TextoAjuste(k, a);
    // A password that could not be encoded skips its own write only; the loop goes on with the
    // remaining keys.
    if (k.tipo != TipoAjuste::Clave) {
      grabar(k, v);
    } else if (const std::optional<QString> codificada = codificar(vb::trim(v))) {
      grabar(k, *codificada);
    }
  }
}

QString LeerEstadoBackup(QString* detalle) { return session::Cfg(kEstadoBackup, detalle); }

void GrabarEstadoBackup(const QString& estado, const QString& detalle) {
  session::GrabaCfg(kEstadoBackup, estado, detalle, false, kGrupo, true, false);
}

}  // namespace engine
