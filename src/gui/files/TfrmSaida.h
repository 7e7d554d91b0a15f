#pragma once
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

namespace qm::gui {

// Lists what a run wrote into its output folder, so the user can open a
// file, open the folder, or send files back to the source list.
class TfrmSaida : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmSaida(QWidget* parent = nullptr);

  void ClearListView();
  // Replaces the list by the files directly inside the folder; a missing
  // folder changes nothing.
  void ListFilesFromDirectory(const QString& pasta);
  void AddFileToListView(const QString& caminho);
  // "#,##0 KB": the size rounded to the nearest kilobyte, grouped by locale.
  static QString tamanhoTexto(qint64 bytes);
  void abrirPasta();

  QString gPasta;
  // "Converter selecionados": the selected paths go to the source list.
  void converterSelecionados();

  QLabel* lbTitulo;
  QTreeWidget* lstFiles;
  QPushButton* btnPasta;
  QPushButton* btnConverter;
  QPushButton* SpeedButton1;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ajustarColunas();
  void atualizarBotoes();
};

}  // namespace qm::gui
