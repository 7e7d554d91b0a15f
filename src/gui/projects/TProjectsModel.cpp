/*
 * Table model over project rows fetched from the database through a filter and then stably sorted
 * by the current key. FIndexFieldNames holds that key: empty keeps the database order, a field
 * name sorts ascending, and the name with ":D" sorts descending. sortByColumn toggles the key, and
 * ApplyCustomFilterProjetos applies it again to each new fetch. Filtering and sorting reset the
 * whole model, while removeId signals a single row removal. reopen clears the key before it
 * fetches.
 */
#include "projects/TProjectsModel.h"

#include <algorithm>

#include "app/QtText.h"
#include "store/TDatabase.h"

namespace qm::gui {

TProjectsModel::TProjectsModel(TDatabase& db, QObject* parent)
    : QAbstractTableModel(parent), FDB(db), FTitles{"ID", "Data", "Nome", QString::fromUtf8("Descrição")} {
  setObjectName("tbProjetos");
}

int TProjectsModel::rowCount(const QModelIndex& parent) const {
  // A flat table: any valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TProjectsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QString TProjectsModel::fieldName(int column) {
  switch (column) {
    // These names are both the sort keys kept in FIndexFieldNames and what maps a key back to its
    // column.
    case colId: return "id_projeto";
    case colData: return "data_cadastro";
    case colNome: return "nome";
    case colDescricao: return "descricao";
    default: return {};
  }
}

QVariant TProjectsModel::data(const QModelIndex& index, int role) const {
  // Rejects indexes left over from a row set that has since shrunk.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TProjetoRow& r = row(index.row());
  // The tooltip carries the same text as the cell, so a long description can be read whole.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    switch (index.column()) {
      case colId: return QString::number(r.id_projeto);
      case colData: {
        // Shown to the second; the stored text keeps its milliseconds.
        const QString d = toQ(r.data_cadastro);
        // Text shorter than 19 characters is returned whole.
        return d.left(19);
      }
      case colNome: return toQ(r.nome);
      case colDescricao: return toQ(r.descricao);
      default: return {};
    }
  }
  if (role == Qt::TextAlignmentRole && index.column() == colId)
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant TProjectsModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FTitles.size())
    return FTitles[section];
  return QAbstractTableModel::headerData(section, o, role);
}

bool TProjectsModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
  // Only horizontal sections in range, with the edit or display role, are accepted; anything else
  // returns false and leaves the titles unchanged.
  if (o != Qt::Horizontal || section < 0 || section >= FTitles.size() ||
      (role != Qt::EditRole && role != Qt::DisplayRole))
    return false;
  FTitles[section] = value.toString();
  // Lets views repaint just the changed title.
  emit headerDataChanged(o, section, section);
  return true;
}

void TProjectsModel::ApplyCustomFilterProjetos(const QString& filtro) {
  // One reset spans both the new rows and the sort, so views drop their selection and current
  // index.
  beginResetModel();
  FFilter = filtro;
  // Before the start-up work has opened the database there is nothing to show.
  FRows = FDB.aberto() ? FDB.ApplyCustomFilterProjetos(fromQ(filtro)) : std::vector<TProjetoRow>{};
  // An empty key keeps the rows in the order the database returned them.
  applySort();
  endResetModel();
}

void TProjectsModel::reopen() {
  // Cleared before the fetch so the new rows keep the database order.
  FIndexFieldNames.clear();
  ApplyCustomFilterProjetos({});
}

void TProjectsModel::sortByColumn(int column) {
  const QString campo = fieldName(column);
  // An unknown column changes nothing and sends no reset.
  if (campo.isEmpty()) return;
  // Example: key "nome" and a click on Nome give "nome:D"; a further click gives "nome", because
  // "nome:D" differs from "nome"; a click on Data then gives "data_cadastro".
  FIndexFieldNames = FIndexFieldNames == campo ? campo + ":D" : campo;
  beginResetModel();
  applySort();
  endResetModel();
}

void TProjectsModel::applySort() {
  if (FIndexFieldNames.isEmpty()) return;
  const bool desc = FIndexFieldNames.endsWith(":D");
  // chopped(2) drops the ":D" suffix.
  const QString campo = desc ? FIndexFieldNames.chopped(2) : FIndexFieldNames;
  auto chave = [&campo](const TProjetoRow& a, const TProjetoRow& b) {
    if (campo == "id_projeto") return a.id_projeto < b.id_projeto;
    // Dates are compared as stored text; with the fixed-width, year-first form the edit dialog
    // writes, text order matches time order.
    if (campo == "data_cadastro") return a.data_cadastro < b.data_cadastro;
    // Names are read as words: letter case does not split them apart.
    if (campo == "nome") return QString::compare(toQ(a.nome), toQ(b.nome), Qt::CaseInsensitive) < 0;
    // Any other key falls through to the description.
    return QString::compare(toQ(a.descricao), toQ(b.descricao), Qt::CaseInsensitive) < 0;
  };
  // Descending swaps the arguments instead of reversing, so stable_sort keeps equal rows in fetch
  // order in both directions.
  if (desc) std::stable_sort(FRows.begin(), FRows.end(), [&](const auto& a, const auto& b) { return chave(b, a); });
  else std::stable_sort(FRows.begin(), FRows.end(), chave);
}

int TProjectsModel::rowOfId(long long id) const {
  // Linear search over the current, filtered rows; returns -1 when the id is not among them.
  for (std::size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].id_projeto == id) return static_cast<int>(i);
  return -1;
}

void TProjectsModel::removeId(long long id) {
  const int row = rowOfId(id);
  // An absent id changes nothing and sends no signal.
  if (row < 0) return;
  // A row removal instead of a reset, so views keep their selection on the other rows.
  beginRemoveRows({}, row, row);
  FRows.erase(FRows.begin() + row);
  endRemoveRows();
}

}  // namespace qm::gui
