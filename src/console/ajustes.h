#pragma once
// The console's settings: the destination folder and the seven weekday hours
// of this computer and the program folder to include (application
// configuration, keys that start with the computer's name), the options that
// hold for every database of the server (statistics configuration), and the
// workstation's alarm flag in RB774pz.INI.
//
// The mail password is stored encoded (the suite's password encoding), never
// as typed; nothing else reads it.

#include "engine/ajustesbackup.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace console {

// The record and its reading are the backup run's own: the window shows
// and saves what a run is handed.
using engine::AjustesBackup;
using engine::EsSi;
using engine::LeerAjustes;
using engine::PrefijoPC;

// The lengths of the window's folder boxes: the destination's, and the
// system and cloud folders'.
inline constexpr qsizetype kLargoDestino = 100, kLargoCarpeta = 150;

// Why a folder of the settings cannot be saved (it reaches the files the
// backup generates and runs: plat::ProblemaValorGenerado; or it is longer
// than its box, and is refused rather than cut); nullopt when every one can.
std::optional<QString> ProblemaAjustes(const AjustesBackup& a);
// The same for the destination alone.
std::optional<QString> ProblemaDestino(const AjustesBackup& a);

// Writes every setting the window saves (engine::GuardarAjustes); the
// alarm flag "AvisoAlarma" = "1" in the workstation's section of
// RB774pz.INI when some hour is after 00:00.
void GrabarAjustes(const AjustesBackup& a);

// Whether an hour text counts as set for the alarm flag: not blank, and its
// characters 1-2 plus 4-5 read as numbers give more than 0.
bool HoraConAlarma(const QString& hora);

// The four periodicity entries: label, 50 blanks, one-letter code.
QStringList EntradasPeriodicidad();

}  // namespace console
