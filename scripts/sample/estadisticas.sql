-- The suite's statistics database on the sample installation, under its
-- default name (the installation setting "Instalacion/BaseEstadisticas" is
-- not set), with this program's options table. Run as the server
-- administrator, once, after the login "QX_ESTADISTICAS" exists.
CREATE DATABASE QX_ESTADISTICAS
GO
USE QX_ESTADISTICAS
EXEC sp_grantdbaccess 'QX_ESTADISTICAS'
EXEC sp_addrolemember 'db_owner', 'QX_ESTADISTICAS'
GO
-- The tables come from tablas_estadisticas.sql, run next in the same session.
