#pragma once
// A stand-in main connection for the shared services: records what runs and
// answers each statement with the provider errors a rule gives.

#include "ado/ado.h"
#include "session/conexionsql.h"

#include <QStringList>

#include <functional>

namespace testsession {

class FakeConexion : public session::ConexionSQL {
 public:
  using Regla = std::function<QList<session::ErrorProveedor>(const QString&)>;

  Regla regla = [](const QString&) { return QList<session::ErrorProveedor>{}; };
  QStringList ejecutadas;
  struct Fila {
    QString consulta;
    QList<QPair<QString, QVariant>> valores;
  };
  QList<Fila> filas;
  bool filasFallan = false;
  std::optional<QVariant> valor;
  QString base = QStringLiteral("empresa1");
  QString cadena = QStringLiteral("Provider=SQLOLEDB;Data Source=srv;Initial Catalog=empresa1");

  void ejecutar(const QString& sql) override {
    ejecutadas << sql;
    errores_ += regla(sql);
  }
  QList<session::ErrorProveedor> errores() const override { return errores_; }
  void limpiarErrores() override { errores_.clear(); }
  std::optional<QVariant> primerValor(const QString& consulta) override {
    ejecutadas << consulta;
    return valor;
  }
  bool agregarFila(const QString& consulta, const QList<QPair<QString, QVariant>>& valores) override {
    if (filasFallan) return false;
    filas.append({consulta, valores});
    return true;
  }
  QString nombreBase() const override { return base; }
  QString cadenaConexion() const override { return cadena; }

  // The value of a column of a recorded row.
  static QVariant columna(const Fila& f, const QString& nombre) {
    for (const auto& p : f.valores)
      if (p.first == nombre) return p.second;
    return {};
  }

 private:
  QList<session::ErrorProveedor> errores_;
};

inline session::ErrorProveedor err(long nativo, const QString& descripcion) {
  return session::ErrorProveedor{ado::kErrInCommand, nativo, QStringLiteral("42000"), descripcion};
}

// Installs a FakeConexion as the main connection while it lives.
class ConexionInstalada {
 public:
  ConexionInstalada() = default;
  ConexionInstalada(const ConexionInstalada&) = delete;
  ConexionInstalada& operator=(const ConexionInstalada&) = delete;
  FakeConexion* operator->() { return &fake_; }
  FakeConexion& get() { return fake_; }

 private:
  FakeConexion fake_;
  plat::ScopedService<session::ConexionSQL> guarda_{fake_};
};

}  // namespace testsession
