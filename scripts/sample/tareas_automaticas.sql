-- The suite's task runner's tables, as its installation script
-- (SQL\TareasAutomaticas.sql) leaves them in an application database: the
-- automatic tasks (the console writes the row BACKUP_DIARIO) and the record
-- of their runs, which the runner's stand-in (zqordovan) keeps. Safe to run
-- again: a table that is there is kept.
IF OBJECT_ID('dbo.TA_TAREAS_AUTOMATICAS', 'U') IS NULL
CREATE TABLE TA_TAREAS_AUTOMATICAS (
  CODIGO varchar(50) NOT NULL PRIMARY KEY,
  NOMBRE varchar(100) NULL,
  HABILITADA bit NULL DEFAULT 0,
  TIPOEJECUCION varchar(20) NULL,
  EJECUTABLE varchar(500) NULL,
  PARAMETROS varchar(500) NULL,
  DIRECTORIOTRABAJO varchar(500) NULL,
  HORAEJECUCION varchar(5) NULL,
  DIASSEMANA varchar(7) NULL,
  INTERVALOMINUTOS int NULL,
  TIMEOUTMINUTOS int NULL,
  MOSTRARVENTANA bit NULL,
  EQUIPOEJECUCION varchar(50) NULL,
  ESTADO varchar(20) NULL,
  PROXIMAEJECUCION datetime NULL,
  ULTIMAEJECUCION datetime NULL,
  FECHAMODIFICACION datetime NULL
)
GO
IF OBJECT_ID('dbo.CONTROL_TAREAS_AUTOMATICAS', 'U') IS NULL
CREATE TABLE CONTROL_TAREAS_AUTOMATICAS (
  CODIGO varchar(50) NOT NULL,
  EQUIPO varchar(50) NULL,
  INICIO datetime NULL,
  FIN datetime NULL,
  RESULTADO varchar(20) NULL,
  CODIGOSALIDA int NULL
)
GO
