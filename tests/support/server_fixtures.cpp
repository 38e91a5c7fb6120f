/*
 * Keeps the T-SQL of two stored procedures as lists of batches and runs them on a session. The
 * name picks the list, ignoring case, and installFixture sends its batches one by one, gathering
 * errors and messages into a single result. Callers learn of trouble from that result's errors, an
 * unknown name included.
 */
#include "support/server_fixtures.h"

namespace sqlsrv {

QStringList fixtureNames() { return {QStringLiteral("sp_insertaControl"), QStringLiteral("sp1_getCfg")}; }

QStringList fixtureBatches(const QString& name) {
  if (name.compare(QLatin1String("sp_insertaControl"), Qt::CaseInsensitive) == 0) {
    // Two batches, because SQL Server wants CREATE PROCEDURE to be the first statement of its
    // batch. With 7 as the highest IdControl, a call with 0 or NULL gets 8, and an empty table
    // gives 1; any other value is kept, so later rows can join the same sequence.
    return {
        QStringLiteral(
            "IF OBJECT_ID('dbo.CONTROL_BACKUP', 'U') IS NULL\n"
            "CREATE TABLE CONTROL_BACKUP (IdRegistro int IDENTITY(1,1) PRIMARY KEY, IdControl int NOT NULL, "
            "Secuencia int NOT NULL, Tipo varchar(1) NOT NULL, IdCliente varchar(15) NULL, NombrePC varchar(150) NULL, "
            "Usuario varchar(150) NULL, BaseDatos varchar(150) NULL, NroError int NULL, MensajeError varchar(255) NULL, "
            "ServidorSQL varchar(150) NULL, Proceso varchar(150) NULL, Fecha datetime NOT NULL DEFAULT GETDATE())"),
        QStringLiteral(
            "CREATE PROCEDURE sp_insertaControl @Tipo varchar(1), @IdCliente varchar(15), @NombrePC varchar(150), "
            "@Usuario varchar(150), @BaseDatos varchar(150), @NroError int, @MensajeError varchar(255), "
            "@ServidorSQL varchar(150), @Proceso varchar(150), @Secuencia int, @IdControl int OUTPUT\n"
            "AS\n"
            "BEGIN\n"
            "  SET NOCOUNT ON\n"
            "  IF ISNULL(@IdControl, 0) = 0\n"
            "    SELECT @IdControl = ISNULL(MAX(IdControl), 0) + 1 FROM CONTROL_BACKUP\n"
            "  INSERT INTO CONTROL_BACKUP (IdControl, Secuencia, Tipo, IdCliente, NombrePC, Usuario, BaseDatos, NroError, "
            "MensajeError, ServidorSQL, Proceso)\n"
            "  VALUES (@IdControl, @Secuencia, @Tipo, @IdCliente, @NombrePC, @Usuario, @BaseDatos, @NroError, @MensajeError, "
            "@ServidorSQL, @Proceso)\n"
            "  RETURN 0\n"
            "END"),
    };
  }
  if (name.compare(QLatin1String("sp1_getCfg"), Qt::CaseInsensitive) == 0) {
    return {QStringLiteral(
        "CREATE PROCEDURE sp1_getCfg @Campo char(50)\n"
        "AS\n"
        "SET NOCOUNT ON\n"
        "SELECT VALOR AS Valor, VALORAUX AS ValorAux FROM TA_CONFIGURACION WITH (NOLOCK) WHERE CLAVE = @Campo")};
  }
  return {};
}

BatchResult installFixture(Session& session, const QString& name) {
  BatchResult all;
  const QStringList batches = fixtureBatches(name);
  if (batches.isEmpty()) {
    // Reported as an ordinary server error, so that checking errors is enough to notice a mistyped
    // name.
    all.errors << Error{2812, 16, 1, 1, QStringLiteral("Could not find stored procedure '%1'.").arg(name)};
    return all;
  }
  for (const QString& b : batches) {
    // An error here doesn't end the loop: the remaining batches still run.
    const BatchResult r = session.execute(b);
    all.errors << r.errors;
    all.messages << r.messages;
  }
  return all;
}

}  // namespace sqlsrv
