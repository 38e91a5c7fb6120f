#pragma once
// The console's settings: the destination folder and the seven weekday hours
// of this computer and the program folder to include (application
// configuration, keys that start with the computer's name), the options that
// hold for every database of the server (statistics configuration), and the
// workstation's alarm flag in RB774pz.INI.
//
// The mail password is stored encoded (the suite's password encoding), never
// as typed; nothing else reads it.

#include <QString>

#include <array>
#include <optional>

namespace console {

struct AjustesBackup {
  QString destino;                // <PC>_DESTINO_BCK
  std::array<QString, 7> horas;   // <PC>_HORALUNES ... <PC>_HORADOMINGO
  QString carpetaSistema;         // CARPETA_SISTEMA
  QString cuentaGmail;            // CuentaGMAIL
  QString contrasenaGmail;        // ContrasenaGMAIL (plain here, encoded in the store)
  QString directorioGDrive;       // DirectorioGDrive
  QString emailInformes;          // eMailInformes
  QString periodicidad;           // eMailPeriodicidad (an entry's whole text)
  bool recibirInfo = false;       // RecibirINFO (loaded, never saved)
  bool ftp = false;               // BackupFTP
  bool bdMaestras = false;        // IncluirDbMaestras
  bool incluirSistema = false;    // IncluirSistema
  bool comprimeOriginal = false;  // ComprimeOriginalBck
  bool gdriveTodos = false;       // gDrive_Todos
};

// The data-field names of the hour boxes, Monday to Sunday.
inline const std::array<QString, 7> kCamposHora = {QStringLiteral("HoraLunes"),     QStringLiteral("HoraMartes"),
                                                   QStringLiteral("HoraMiercoles"), QStringLiteral("HoraJueves"),
                                                   QStringLiteral("HoraViernes"),   QStringLiteral("HoraSabado"),
                                                   QStringLiteral("HoraDomingo")};

// The computer's key prefix: its name in upper case and "_".
QString PrefijoPC();

// "SI" in any letter case (not trimmed).
bool EsSi(const QString& valor);

// Reads every setting.
AjustesBackup LeerAjustes();

// The lengths of the window's folder boxes: the destination's, and the
// system and cloud folders'.
inline constexpr qsizetype kLargoDestino = 100, kLargoCarpeta = 150;

// Why a folder of the settings cannot be saved (it reaches the files the
// backup generates and runs: plat::ProblemaValorGenerado; or it is longer
// than its box, and is refused rather than cut); nullopt when every one can.
std::optional<QString> ProblemaAjustes(const AjustesBackup& a);
// The same for the destination alone.
std::optional<QString> ProblemaDestino(const AjustesBackup& a);

// Writes every setting (values trimmed); the alarm flag "AvisoAlarma" = "1"
// in the workstation's section of RB774pz.INI when some hour is after 00:00.
void GrabarAjustes(const AjustesBackup& a);

// Whether an hour text counts as set for the alarm flag: not blank, and its
// characters 1-2 plus 4-5 read as numbers give more than 0.
bool HoraConAlarma(const QString& hora);

// The four periodicity entries: label, 50 blanks, one-letter code.
QStringList EntradasPeriodicidad();

}  // namespace console
