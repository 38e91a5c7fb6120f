#include "console/ajustes.h"

#include "platform/finprograma.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/valorgenerado.h"
#include "platform/vb.h"
#include "session/cfg.h"
#include "session/estado.h"

#include <QStringList>

#include <utility>

namespace console {
namespace {

namespace vb = plat::vb;

QString siNo(bool v) { return v ? QStringLiteral("SI") : QStringLiteral("NO"); }

void grabaQX(const QString& clave, const QString& valor) {
  session::GrabaCfgQX(clave, vb::trim(valor), QString(), false, QStringLiteral("DATOS"), true);
}

}  // namespace

QString PrefijoPC() { return plat::gLibSistema().NombrePC().toUpper() + QLatin1Char('_'); }

bool EsSi(const QString& valor) { return valor.compare(QStringLiteral("SI"), Qt::CaseInsensitive) == 0; }

AjustesBackup LeerAjustes() {
  AjustesBackup a;
  const QString pc = PrefijoPC();
  a.carpetaSistema = session::Cfg(QStringLiteral("CARPETA_SISTEMA"));
  a.destino = session::Cfg(pc + QStringLiteral("DESTINO_BCK"));
  for (size_t i = 0; i < 7; ++i) a.horas[i] = session::Cfg(pc + kCamposHora[i].toUpper());
  a.cuentaGmail = session::CfgQX(QStringLiteral("CuentaGMAIL"));
  const QString codificada = session::CfgQX(QStringLiteral("ContrasenaGMAIL"));
  // A value that is not in the encoded form (blank, or written by an older
  // program) is shown as stored.
  a.contrasenaGmail = plat::gLibFunciones().Desencriptar(vb::trim(codificada)).value_or(codificada);
  a.directorioGDrive = session::CfgQX(QStringLiteral("DirectorioGDrive"));
  a.emailInformes = session::CfgQX(QStringLiteral("eMailInformes"));
  a.periodicidad = session::CfgQX(QStringLiteral("eMailPeriodicidad"));
  a.recibirInfo = EsSi(session::CfgQX(QStringLiteral("RecibirINFO")));
  a.ftp = EsSi(session::CfgQX(QStringLiteral("BackupFTP")));
  a.bdMaestras = EsSi(session::CfgQX(QStringLiteral("IncluirDbMaestras")));
  a.incluirSistema = EsSi(session::CfgQX(QStringLiteral("IncluirSistema")));
  a.comprimeOriginal = EsSi(session::CfgQX(QStringLiteral("ComprimeOriginalBck")));
  a.gdriveTodos = EsSi(session::CfgQX(QStringLiteral("gDrive_Todos")));
  return a;
}

bool HoraConAlarma(const QString& hora) {
  if (vb::trim(hora).isEmpty()) return false;
  return vb::val(hora.mid(0, 2)) + vb::val(hora.mid(3, 2)) > 0;
}

namespace {

// A folder of the settings: what the generated files can take, and no
// longer than its box (a longer one would be another folder once cut).
std::optional<QString> problemaCarpeta(const char* campo, const QString& valor, qsizetype largo) {
  if (auto p = plat::ProblemaValorGenerado(QLatin1String(campo), valor, plat::ClaseValor::Carpeta)) return p;
  if (valor.size() > largo)
    return QStringLiteral("El valor de \"%1\" no se puede usar: tiene %2 caracteres y caben %3")
        .arg(QLatin1String(campo))
        .arg(valor.size())
        .arg(largo);
  return std::nullopt;
}

}  // namespace

std::optional<QString> ProblemaDestino(const AjustesBackup& a) {
  if (auto p = problemaCarpeta("DESTINO_BCK", a.destino, kLargoDestino)) return p;
  // A relative folder would be wherever the program happens to run, and a
  // "\" is a separator to the batch files but a name's character here.
  const QString d = a.destino.trimmed();
  if (!d.isEmpty() && (!d.startsWith(u'/') || d.contains(u'\\')))
    return QStringLiteral("El valor de \"DESTINO_BCK\" no se puede usar: se requiere una ruta completa de este equipo, "
                          "separada con \"/\" (%1)")
        .arg(a.destino);
  return std::nullopt;
}

std::optional<QString> ProblemaAjustes(const AjustesBackup& a) {
  if (auto p = ProblemaDestino(a)) return p;
  if (auto p = problemaCarpeta("CARPETA_SISTEMA", a.carpetaSistema, kLargoCarpeta)) return p;
  return problemaCarpeta("DirectorioGDrive", a.directorioGDrive, kLargoCarpeta);
}

void GrabarAjustes(const AjustesBackup& a) {
  const QString pc = PrefijoPC();
  bool alarma = false;
  for (size_t i = 0; i < 7; ++i) {
    session::GrabaCfg(pc + kCamposHora[i], a.horas[i], QString(), false, QStringLiteral("DATOS"), true, false);
    if (HoraConAlarma(a.horas[i])) alarma = true;
  }
  session::GrabaCfg(pc + QStringLiteral("DESTINO_BCK"), a.destino, QString(), false, QStringLiteral("DATOS"), true, false);
  session::GrabaCfg(QStringLiteral("CARPETA_SISTEMA"), a.carpetaSistema, QString(), false, QStringLiteral("DATOS"), true,
                    false);
  if (alarma)
    plat::gLibIni().GrabarIni(QStringLiteral("RB774pz.INI"), data::gSesion().gMaquinaUsuario, QStringLiteral("AvisoAlarma"),
                              QStringLiteral("1"));
  grabaQX(QStringLiteral("eMailPeriodicidad"), a.periodicidad);
  grabaQX(QStringLiteral("CuentaGMAIL"), a.cuentaGmail);
  QString clave = vb::trim(a.contrasenaGmail);
  bool codificada = true;
  if (!clave.isEmpty()) {
    try {
      clave = plat::gLibFunciones().Encriptar(clave);
    } catch (const plat::LibError& e) {
      // Without the installation key the password is never stored in
      // clear, and the stored one is kept rather than wiped; the operator
      // is told, since what he typed is not what a run will use (an
      // unattended run's prompts go to the log by themselves).
      codificada = false;
      const QString aviso = QStringLiteral("La nueva contraseña de la cuenta de correo (ContrasenaGMAIL) no se guardó: "
                                           "no se pudo cifrar (%1). Se conserva la contraseña guardada anteriormente.")
                                .arg(e.error.description);
      if (!plat::prompter().unattended()) plat::RegistrarEnLogErrores(QStringLiteral("GrabarAjustes"), aviso);
      plat::MsgBox(aviso, plat::vbExclamation, QStringLiteral("Atencion"));
    }
  }
  if (codificada) grabaQX(QStringLiteral("ContrasenaGMAIL"), clave);
  grabaQX(QStringLiteral("DirectorioGDrive"), a.directorioGDrive);
  grabaQX(QStringLiteral("eMailInformes"), a.emailInformes);
  grabaQX(QStringLiteral("IncluirDbMaestras"), siNo(a.bdMaestras));
  grabaQX(QStringLiteral("IncluirSistema"), siNo(a.incluirSistema));
  grabaQX(QStringLiteral("ComprimeOriginalBck"), siNo(a.comprimeOriginal));
  grabaQX(QStringLiteral("gDrive_Todos"), siNo(a.gdriveTodos));
  grabaQX(QStringLiteral("BackupFTP"), siNo(a.ftp));
}

QStringList EntradasPeriodicidad() {
  const QString b(50, QLatin1Char(' '));
  return {QStringLiteral("Avisar Inmediatamente") + b + QStringLiteral("I"),
          QStringLiteral("Diariamente") + b + QStringLiteral("D"), QStringLiteral("Semanalmente") + b + QStringLiteral("S"),
          QStringLiteral("Mensualmente") + b + QStringLiteral("M")};
}

}  // namespace console
