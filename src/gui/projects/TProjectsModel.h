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
class TProjectsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { colId, colData, colNome, colDescricao, kColumns };

  explicit TProjectsModel(TDatabase& db, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role = Qt::EditRole) override;

  // Rows whose name or description holds any term of the filter; all rows
  // for a blank one. The sort chosen by the user stays.
  void ApplyCustomFilterProjetos(const QString& filtro);
  // Closed and opened again: all rows, newest first.
  void reopen();
  // The title click: ascending by that column, or descending when it is
  // already ascending by it.
  void sortByColumn(int column);
  // "" (newest first), a field name, or a field name and ":D".
  const QString& IndexFieldNames() const { return FIndexFieldNames; }
  static QString fieldName(int column);

  const TProjetoRow& row(int i) const { return FRows[static_cast<std::size_t>(i)]; }
  int rowOfId(long long id) const;
  void removeId(long long id);
  const QString& filter() const { return FFilter; }

 private:
  void applySort();

  TDatabase& FDB;
  std::vector<TProjetoRow> FRows;
  QStringList FTitles;
  QString FFilter;
  QString FIndexFieldNames;
};

}  // namespace qm::gui
