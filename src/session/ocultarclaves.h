#pragma once
// Masks the passwords of login statements in a SQL text before it is
// written to a log or an error table: sp_addlogin's password, sp_password's
// old and new password, and every PASSWORD = '...' (CREATE/ALTER LOGIN,
// OLD_PASSWORD). Each masked literal becomes '****'.

#include <QString>

namespace session {

QString OcultarClaves(const QString& sql);

}  // namespace session
