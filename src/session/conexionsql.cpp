#include "session/conexionsql.h"

namespace session {
namespace {

// No main connection yet: every statement fails as on a closed ADO
// connection.
class ConexionCerrada : public ConexionSQL {
 public:
  void ejecutar(const QString&) override {
    errores_ = {ErrorProveedor{3704, 3704, QString(),
                               QStringLiteral("No se permite la operación cuando el objeto está cerrado.")}};
  }
  QList<ErrorProveedor> errores() const override { return errores_; }
  void limpiarErrores() override { errores_.clear(); }
  std::optional<QVariant> primerValor(const QString&) override { return std::nullopt; }
  bool agregarFila(const QString&, const QList<QPair<QString, QVariant>>&) override { return false; }
  QString nombreBase() const override { return {}; }
  QString cadenaConexion() const override { return {}; }

 private:
  QList<ErrorProveedor> errores_;
};

std::unique_ptr<ConexionSQL>& instalada() {
  static std::unique_ptr<ConexionSQL> c;
  return c;
}

ConexionSQL& propia() {
  static ConexionCerrada c;
  return c;
}

}  // namespace

ConexionSQL& conexionPrincipal() {
  if (instalada()) return *instalada();
  return propia();
}

std::unique_ptr<ConexionSQL> setConexionPrincipal(std::unique_ptr<ConexionSQL> c) {
  std::swap(instalada(), c);
  return c;
}

}  // namespace session
