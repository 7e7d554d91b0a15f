#pragma once
#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

#include "store/TProjetoRow.h"

namespace qm {
class TDatabase;
}

namespace qm::gui {

// The projects as the grid shows them ("tbProjetos"): the rows of the last
// filter, ordered newest first or by the column the user last clicked.
class TProjetosModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Coluna { colId, colData, colNome, colDescricao, colunas };

  explicit TProjetosModel(TDatabase& db, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role = Qt::EditRole) override;

  // Rows whose name or description holds any term of the filter; all rows
  // for a blank one. The sort chosen by the user stays.
  void ApplyCustomFilterProjetos(const QString& filtro);
  // Closed and opened again: all rows, newest first.
  void reabrir();
  // The title click: ascending by that column, or descending when it is
  // already ascending by it.
  void ordenarPorColuna(int coluna);
  // "" (newest first), a field name, or a field name and ":D".
  const QString& IndexFieldNames() const { return FIndexFieldNames; }
  static QString fieldName(int coluna);

  const TProjetoRow& linha(int row) const { return FRows[static_cast<std::size_t>(row)]; }
  int linhaDoId(long long id) const;
  void removerId(long long id);
  const QString& filtro() const { return FFiltro; }

 private:
  void ordenar();

  TDatabase& FDB;
  std::vector<TProjetoRow> FRows;
  QStringList FTitulos;
  QString FFiltro;
  QString FIndexFieldNames;
};

}  // namespace qm::gui
