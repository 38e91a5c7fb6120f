#pragma once
// The backup program's settings: one table of their keys and one record of
// their values.
//
// The table names each key once: the name it is stored under (a
// computer's own key is "<PC>_" + the name, PC the computer's name in upper
// case), the store that keeps it (the application copy of the current
// database, session::Cfg; or the statistics copy, session::CfgQX), its
// type, the stored text that a key without a row counts as, whether the
// main window saves it back, and the record's field that holds it. A
// backup run is handed the record, read once before it starts
// (EjecutarBackup); the main window shows the record and saves it back; the
// scheduled task takes its folder from it. Code names a key by the
// record's field, so a misspelt key does not build. (The upload reads the
// client code again for its remote folder, through its own configuration
// service: it sits beside the run, not under it.)
//
// Stored forms: texts as typed (the store trims what it writes); yes/no
// keys "SI" or "NO", read as true for "SI" in any letter case, not
// trimmed; the mail password encoded with the suite's password encoding
// (plain in the record). A failed read (a closed connection, an abandoned
// error dialog) gives an empty text, as the store does.
//
// The outcome of the last backup ("ULTIMO_BCK_ESTADO", written by the run
// and by its script) is no setting: LeerEstadoBackup and GrabarEstadoBackup
// are its only readers and writers in the run.

#include <QString>

#include <array>
#include <variant>

namespace engine {

enum class Almacen { Aplicacion, Estadisticas };
enum class TipoAjuste { Texto, SiNo, Clave };

struct AjustesBackup {
  QString destino;                // <PC>_DESTINO_BCK
  std::array<QString, 7> horas;   // <PC>_HORALUNES ... <PC>_HORADOMINGO
  QString carpetaSistema;         // CARPETA_SISTEMA
  QString versionSql;             // VersionSQL (never saved by the window)
  QString cuentaGmail;            // CuentaGMAIL
  QString contrasenaGmail;        // ContrasenaGMAIL (plain here, encoded in the store)
  QString directorioGDrive;       // DirectorioGDrive
  QString emailInformes;          // eMailInformes
  QString periodicidad;           // eMailPeriodicidad (an entry's whole text)
  QString codigoCliente;          // FTP_CODIGOCTA (never saved by the window)
  bool recibirInfo = false;       // RecibirINFO (never saved by the window)
  bool ftp = false;               // BackupFTP
  bool bdMaestras = false;        // IncluirDbMaestras
  bool incluirSistema = false;    // IncluirSistema
  bool comprimeOriginal = false;  // ComprimeOriginalBck
  bool gdriveTodos = false;       // gDrive_Todos
};

// The record's field of a key.
using CampoTexto = QString& (*)(AjustesBackup&);
using CampoSiNo = bool& (*)(AjustesBackup&);

struct ClaveAjuste {
  const char* nombre;  // as stored (after "<PC>_" when delEquipo)
  bool delEquipo;
  Almacen almacen;
  TipoAjuste tipo;
  const char* defecto;  // the stored text a key without a row counts as
  bool grabable;        // the main window saves it back
  std::variant<CampoTexto, CampoSiNo> campo;
};

namespace campos {
template <QString AjustesBackup::*M>
QString& texto(AjustesBackup& a) {
  return a.*M;
}
template <bool AjustesBackup::*M>
bool& siNo(AjustesBackup& a) {
  return a.*M;
}
template <std::size_t I>
QString& hora(AjustesBackup& a) {
  return a.horas[I];
}
}  // namespace campos

// The store gives one blank for a key without a row: a text keeps it (the
// window shows what the store gives, and the run looks at texts trimmed);
// a yes/no key reads it as "NO".
inline constexpr const char* kSinFila = " ";

// Every key, in the order the window's save writes them.
inline constexpr std::array<ClaveAjuste, 22> kClavesAjustes = {{
    {"HORALUNES", true, Almacen::Aplicacion, TipoAjuste::Texto, kSinFila, true, &campos::hora<0>},
    {"HORAMARTES", true, Almacen::Aplicacion, TipoAjuste::Texto, kSinFila, true, &campos::hora<1>},
    {"HORAMIERCOLES", true, Almacen::Aplicacion, TipoAjuste::Texto, kSinFila, true, &campos::hora<2>},
    {"HORAJUEVES", true, Almacen::Aplicacion, TipoAjuste::Texto, kSinFila, true, &campos::hora<3>},
    {"HORAVIERNES", true, Almacen::Aplicacion, TipoAjuste::Texto, kSinFila, true, &campos::hora<4>},
    {"HORASABADO", true, Almacen::Aplicacion, TipoAjuste::Texto, kSinFila, true, &campos::hora<5>},
    {"HORADOMINGO", true, Almacen::Aplicacion, TipoAjuste::Texto, kSinFila, true, &campos::hora<6>},
    {"DESTINO_BCK", true, Almacen::Aplicacion, TipoAjuste::Texto, kSinFila, true, &campos::texto<&AjustesBackup::destino>},
    {"CARPETA_SISTEMA", false, Almacen::Aplicacion, TipoAjuste::Texto, kSinFila, true,
     &campos::texto<&AjustesBackup::carpetaSistema>},
    {"VersionSQL", false, Almacen::Aplicacion, TipoAjuste::Texto, kSinFila, false,
     &campos::texto<&AjustesBackup::versionSql>},
    {"eMailPeriodicidad", false, Almacen::Estadisticas, TipoAjuste::Texto, kSinFila, true,
     &campos::texto<&AjustesBackup::periodicidad>},
    {"CuentaGMAIL", false, Almacen::Estadisticas, TipoAjuste::Texto, kSinFila, true,
     &campos::texto<&AjustesBackup::cuentaGmail>},
    {"ContrasenaGMAIL", false, Almacen::Estadisticas, TipoAjuste::Clave, kSinFila, true,
     &campos::texto<&AjustesBackup::contrasenaGmail>},
    {"DirectorioGDrive", false, Almacen::Estadisticas, TipoAjuste::Texto, kSinFila, true,
     &campos::texto<&AjustesBackup::directorioGDrive>},
    {"eMailInformes", false, Almacen::Estadisticas, TipoAjuste::Texto, kSinFila, true,
     &campos::texto<&AjustesBackup::emailInformes>},
    {"FTP_CODIGOCTA", false, Almacen::Estadisticas, TipoAjuste::Texto, kSinFila, false,
     &campos::texto<&AjustesBackup::codigoCliente>},
    {"RecibirINFO", false, Almacen::Estadisticas, TipoAjuste::SiNo, "NO", false, &campos::siNo<&AjustesBackup::recibirInfo>},
    {"IncluirDbMaestras", false, Almacen::Estadisticas, TipoAjuste::SiNo, "NO", true,
     &campos::siNo<&AjustesBackup::bdMaestras>},
    {"IncluirSistema", false, Almacen::Estadisticas, TipoAjuste::SiNo, "NO", true,
     &campos::siNo<&AjustesBackup::incluirSistema>},
    {"ComprimeOriginalBck", false, Almacen::Estadisticas, TipoAjuste::SiNo, "NO", true,
     &campos::siNo<&AjustesBackup::comprimeOriginal>},
    {"gDrive_Todos", false, Almacen::Estadisticas, TipoAjuste::SiNo, "NO", true, &campos::siNo<&AjustesBackup::gdriveTodos>},
    {"BackupFTP", false, Almacen::Estadisticas, TipoAjuste::SiNo, "NO", true, &campos::siNo<&AjustesBackup::ftp>},
}};

// A yes/no key holds a truth value, every other key a text.
constexpr bool tiposCoinciden() {
  for (const ClaveAjuste& k : kClavesAjustes)
    if ((k.tipo == TipoAjuste::SiNo) != std::holds_alternative<CampoSiNo>(k.campo)) return false;
  return true;
}
static_assert(tiposCoinciden(), "a key's type and its field's type differ");

// "SI" in any letter case (not trimmed).
bool EsSi(const QString& valor);

// The computer's key prefix: its name in upper case and "_".
QString PrefijoPC();

// The name a key is stored under on this computer.
QString NombreGuardado(const ClaveAjuste& k);

// A key's value in the record as text: "SI" or "NO" for a yes/no key, the
// password plain.
QString TextoAjuste(const ClaveAjuste& k, const AjustesBackup& a);

// Reads every key of the table from the stores, once each. A password that
// is not in the encoded form (blank, or written by an older program) is
// taken as stored.
AjustesBackup LeerAjustes();

// Writes every key the window saves, values trimmed. Without the
// installation key the mail password is never stored in clear: the stored
// one is kept, and the operator is told (an attended session also notes it
// in the error log; an unattended run's prompts go there by themselves).
void GuardarAjustes(const AjustesBackup& a);

// The outcome of the current database's last backup ("ULTIMO_BCK_ESTADO"
// of the application copy): its value, trimmed by the store, and its
// detail in `detalle`. Writing it keeps the stored detail when `detalle`
// is empty, as the store does.
QString LeerEstadoBackup(QString* detalle = nullptr);
void GrabarEstadoBackup(const QString& estado, const QString& detalle = QString());

}  // namespace engine
