-- The database's own account, which runs the scheduled backups; an
-- administrator, so that it may enable automatic tasks.
INSERT INTO TA_USUARIOS (NOMBRE, SISTEMA, Password, Administrador) VALUES ('DEMO', 'KEST', NULL, 1)
-- The backup script stamps the date of the last backup into this row.
INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES ('ULTIMO_BCK', 'DATOS', '', '', 0)
GO
