-- Sample application database of the suite, "DEMO", for trying the program
-- on the embedded server. Run as the server administrator, once, after the
-- login "DEMO" exists (the suite's rule: a database's login is named after
-- the database; its password is the per-database credential of the
-- installation settings). scripts/run.sh does both.
CREATE DATABASE DEMO
GO
USE DEMO
EXEC sp_grantdbaccess 'DEMO'
EXEC sp_addrolemember 'db_owner', 'DEMO'
GO
-- The tables come from tablas_aplicacion.sql, run next in the same session.
