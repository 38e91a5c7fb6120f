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
CREATE TABLE TA_CONFIGURACION (
  CLAVE varchar(100) NOT NULL,
  GRUPO varchar(50) NULL,
  VALOR varchar(8000) NULL,
  VALORAUX varchar(8000) NULL,
  PoliticaNegocio bit NULL DEFAULT 0
)
GO
CREATE TABLE TA_USUARIOS (
  NOMBRE varchar(50) NOT NULL,
  SISTEMA varchar(20) NULL,
  Password varchar(200) NULL,
  Administrador bit NULL,
  UNegocio varchar(4) NULL,
  verproforma bit NULL,
  CLASEPUSA varchar(100) NULL
)
GO
CREATE TABLE V_MV_CPTEACCIONES (
  TC varchar(4) NULL,
  IdComprobante varchar(50) NULL,
  IdComplemento int NULL,
  Tipo_accion varchar(2) NULL,
  FECHAHORA datetime NULL,
  Usuario varchar(50) NULL,
  PC varchar(50) NULL,
  SYSTEMUSER varchar(255) NULL,
  Proceso varchar(255) NULL,
  ProcesoLote varchar(25) NULL,
  Cuenta varchar(15) NULL
)
GO
CREATE TABLE Control_Acceso (
  Maquina varchar(50) NULL,
  Usuario varchar(50) NULL,
  Formulario varchar(50) NULL,
  Tarea varchar(100) NULL,
  Ingreso varchar(20) NULL,
  NombreUsuario varchar(50) NULL
)
GO
CREATE TABLE V_TA_TPV (
  CODIGO varchar(4) NOT NULL,
  CONECTADO int NULL,
  ULTIMA_DETECCION datetime NULL,
  PEND_CLIENTES int NULL,
  PEND_PROVEEDORES int NULL,
  PEND_TABLAS int NULL,
  PEND_ARTICULOS int NULL,
  PEND_PRECIOS int NULL
)
GO
CREATE TABLE TA_TAREAS (
  USUARIO varchar(50) NULL,
  TAREA varchar(20) NULL
)
GO
CREATE TABLE TA_MENU (
  Clave varchar(20) NULL,
  Proceso varchar(100) NULL,
  Nombre varchar(100) NULL
)
GO
CREATE TABLE v_ta_unidadNegocio (
  codigo varchar(4) NOT NULL,
  razon_social varchar(100) NULL,
  Cuit varchar(20) NULL,
  PDV varchar(4) NULL
)
GO
CREATE TABLE AUX_ERR (
  Proceso varchar(255) NULL,
  fecha varchar(20) NULL,
  Error int NULL,
  Descripcion varchar(250) NULL,
  sql varchar(8000) NULL,
  PC varchar(50) NULL,
  Usuario varchar(50) NULL
)
GO
-- The database's own account, which runs the scheduled backups.
INSERT INTO TA_USUARIOS (NOMBRE, SISTEMA, Password, Administrador) VALUES ('DEMO', 'KEST', NULL, 0)
-- The backup script stamps the date of the last backup into this row.
INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES ('ULTIMO_BCK', 'DATOS', '', '', 0)
GO
