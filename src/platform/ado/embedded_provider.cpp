// The embedded SQL Server stand-in as a back end (sqlsrv::Instance).

#include "platform/ado/ado_internal.h"

namespace ado::detail {

std::unique_ptr<Provider> openEmbeddedProvider(const OpenRequest&, QList<Error>* errors) {
  Error e;
  e.Number = kErrUnspecified;
  e.NativeError = 17;
  e.SQLState = QStringLiteral("08001");
  e.Description = QStringLiteral("The embedded SQL Server is not part of this build yet.");
  e.Source = QStringLiteral("ADODB.Connection");
  errors->append(e);
  return nullptr;
}

}  // namespace ado::detail
