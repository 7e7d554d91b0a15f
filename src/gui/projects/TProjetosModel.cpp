/*
 * Table model over project rows fetched from the database through a text filter and then stably
 * sorted by the current key. FIndexFieldNames holds the key: empty keeps the database order, a
 * field name means ascending, and the name followed by ":D" means descending. ordenarPorColuna
 * toggles that key, and every ApplyCustomFilterProjetos call applies it again to the new rows.
 * Filter and sort changes reset the model, while removerId signals a single row removal. reabrir
 * clears the key before it fetches.
 */
#include "projects/TProjetosModel.h"

#include <algorithm>

#include "app/QtText.h"
#include "store/TDatabase.h"

namespace qm::gui {

TProjetosModel::TProjetosModel(TDatabase& db, QObject* parent)
    : QAbstractTableModel(parent), FDB(db), FTitulos{"ID", "Data", "Nome", QString::fromUtf8("Descrição")} {
  setObjectName("tbProjetos");
}

int TProjetosModel::rowCount(const QModelIndex& parent) const {
  // A flat table: no valid parent has children.
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TProjetosModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : colunas; }

QString TProjetosModel::fieldName(int coluna) {
  switch (coluna) {
    // The same names serve as sort keys in FIndexFieldNames and as the way back from a key to its
    // column.
    case colId: return "id_projeto";
    case colData: return "data_cadastro";
    case colNome: return "nome";
    case colDescricao: return "descricao";
    default: return {};
  }
}

QVariant TProjetosModel::data(const QModelIndex& index, int role) const {
  // Guards against indexes kept from a larger row set.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TProjetoRow& r = linha(index.row());
  // The tooltip repeats the cell text, so a description cut off by the column can be read in full.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    switch (index.column()) {
      case colId: return QString::number(r.id_projeto);
      case colData: {
        // Shown to the second; the stored text keeps its milliseconds.
        const QString d = toQ(r.data_cadastro);
        // Text shorter than 19 characters is shown as it is.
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

QVariant TProjetosModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FTitulos.size())
    return FTitulos[section];
  return QAbstractTableModel::headerData(section, o, role);
}

bool TProjetosModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
  // Only horizontal, in-range sections with the edit or display role are accepted; otherwise
  // false, and nothing changes.
  if (o != Qt::Horizontal || section < 0 || section >= FTitulos.size() ||
      (role != Qt::EditRole && role != Qt::DisplayRole))
    return false;
  FTitulos[section] = value.toString();
  // Only the one changed title is repainted.
  emit headerDataChanged(o, section, section);
  return true;
}

void TProjetosModel::ApplyCustomFilterProjetos(const QString& filtro) {
  // A single reset covers the fetch and the sort, so views drop their selection and current index.
  beginResetModel();
  FFiltro = filtro;
  // Before the start-up work has opened the database there is nothing to show.
  FRows = FDB.aberto() ? FDB.ApplyCustomFilterProjetos(fromQ(filtro)) : std::vector<TProjetoRow>{};
  // With no key, the rows stay in the order the database returned them.
  ordenar();
  endResetModel();
}

void TProjetosModel::reabrir() {
  // Cleared first, so the fetch below is not sorted.
  FIndexFieldNames.clear();
  ApplyCustomFilterProjetos({});
}

void TProjetosModel::ordenarPorColuna(int coluna) {
  const QString campo = fieldName(coluna);
  // Columns outside the four fields are ignored without a reset.
  if (campo.isEmpty()) return;
  // Example: "descricao" and a click on Descrição give "descricao:D"; one more click gives
  // "descricao"; a click on ID then gives "id_projeto".
  FIndexFieldNames = FIndexFieldNames == campo ? campo + ":D" : campo;
  beginResetModel();
  ordenar();
  endResetModel();
}

void TProjetosModel::ordenar() {
  if (FIndexFieldNames.isEmpty()) return;
  const bool desc = FIndexFieldNames.endsWith(":D");
  // chopped(2) removes the ":D" suffix.
  const QString campo = desc ? FIndexFieldNames.chopped(2) : FIndexFieldNames;
  auto chave = [&campo](const TProjetoRow& a, const TProjetoRow& b) {
    if (campo == "id_projeto") return a.id_projeto < b.id_projeto;
    // Dates are compared as stored text; the fixed-width, year-first form makes text order follow
    // time order.
    if (campo == "data_cadastro") return a.data_cadastro < b.data_cadastro;
    // Names are read as words: letter case does not split them apart.
    if (campo == "nome") return QString::compare(toQ(a.nome), toQ(b.nome), Qt::CaseInsensitive) < 0;
    // Any key not matched above sorts by description.
    return QString::compare(toQ(a.descricao), toQ(b.descricao), Qt::CaseInsensitive) < 0;
  };
  // Descending swaps the comparator's arguments, so equal rows keep their fetch order in both
  // directions.
  if (desc) std::stable_sort(FRows.begin(), FRows.end(), [&](const auto& a, const auto& b) { return chave(b, a); });
  else std::stable_sort(FRows.begin(), FRows.end(), chave);
}

int TProjetosModel::linhaDoId(long long id) const {
  // Linear search over the current, filtered rows; -1 when the id is not present.
  for (std::size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].id_projeto == id) return static_cast<int>(i);
  return -1;
}

void TProjetosModel::removerId(long long id) {
  const int row = linhaDoId(id);
  // An id not shown changes nothing and emits nothing.
  if (row < 0) return;
  // A single row removal rather than a reset, so the selection on the remaining rows survives.
  beginRemoveRows({}, row, row);
  FRows.erase(FRows.begin() + row);
  endRemoveRows();
}

}  // namespace qm::gui
