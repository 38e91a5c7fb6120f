-- The suite's statistics database on the sample installation, under its
-- default name (the installation setting "Instalacion/BaseEstadisticas" is
-- not set), with this program's options table. Run as the server
-- administrator, once, after the login "KEST_ESTADISTICAS" exists.
CREATE DATABASE KEST_ESTADISTICAS
GO
USE KEST_ESTADISTICAS
EXEC sp_grantdbaccess 'KEST_ESTADISTICAS'
EXEC sp_addrolemember 'db_owner', 'KEST_ESTADISTICAS'
GO
-- The tables come from tablas_estadisticas.sql, run next in the same session.
