#pragma once
// The backup console's main window: the destination and hours, the options,
// the database list, the hidden restore page and the side menu. It maps the
// controls to the console's logic (settings, list, backup request,
// scheduler, restore) and holds no rules of its own beyond which control
// shows what.

#include "console/ajustes.h"
#include "console/ejecutabck.h"
#include "console/lista.h"

#include <QWidget>

#include <memory>

class QLineEdit;
class QTreeWidgetItem;

namespace Ui {
class FrmBackup;
}
namespace session {
class FSS_StatusCH;
}

namespace console {

class FrmBackup : public QWidget {
  Q_OBJECT

 public:
  explicit FrmBackup(QWidget* parent = nullptr);
  ~FrmBackup() override;

  // The element of TxtFields with that index (0 to 15).
  QLineEdit* TxtFields(int indice) const;
  // The element bound to a data field.
  QLineEdit* CampoPorNombre(const QString& dataField) const;

  void EjecutaBck();
  void Inicializa();
  void LeerBases();
  // Reads the settings (one record, as a run is handed them) and shows them.
  void AsignarDatos();
  // Saves the settings; false (with a message) when a folder cannot be used.
  bool Grabar();
  bool ExisteDB(QString* motivo = nullptr);
  QString RegistrarUsuario(const QString& nombre);
  void CargarComboBases();
  void HabilitarDestinoRestore(bool destino, bool marco);

  // The outcomes of the last backup request.
  const QList<ResultadoRespaldo>& UltimosResultados() const { return resultados_; }
  session::FSS_StatusCH* Estado() const { return estado_; }
  // The list rows as the logic sees them.
  QList<FilaLista> Filas() const;

  // The scheduler window's folder when the request found it empty.
  static QString& CarpBckTarea();

 signals:
  // The window asked the program to end (Salir, closing).
  void finPedido();

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void cargar();
  void alternarMenu();
  void ajustarTamano();
  void elegirMenu(int indice);
  void cambioDePestana(int nueva);
  void pasarPestana(int paso);
  void agregarFila(const FilaLista& f);
  FilaLista fila(const QTreeWidgetItem* item) const;
  void escribirFila(QTreeWidgetItem* item, const FilaLista& f);
  void marcado(QTreeWidgetItem* item, int columna);
  void ordenarPorTilde();
  void agregar();
  void eliminar();
  void nuevo();
  void elegirCarpeta(QLineEdit* caja);
  void tareaProgramada();
  void restaurar();
  void tipoRestauracion();
  void ubicacionesPorDefecto();
  void configurarCajas();
  bool validarCampo(QLineEdit* caja);

  std::unique_ptr<Ui::FrmBackup> ui_;
  session::FSS_StatusCH* estado_ = nullptr;
  QList<QLineEdit*> campos_;
  AjustesBackup ajustes_;  // the settings as last read
  QList<ResultadoRespaldo> resultados_;
  QString rutaBases_;
  bool baseEnTxt_ = false;
  bool llenando_ = false;
  bool descendente_ = false;
  int pestanaAnterior_ = 0;
  bool saliendo_ = false;
  QString ultimoArchivo_;
};

}  // namespace console
