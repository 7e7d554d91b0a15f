#include "store/TProjectStore.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "core/AppDataPath.h"
#include "core/TIdiomaCaptions.h"
#include "core/TextUtils.h"
#include "store/SqlStatement.h"
#include "store/TDatabase.h"

namespace qm {

namespace {

// Local broken-down time and the milliseconds of a time point.
std::pair<std::tm, int> localParts(std::chrono::system_clock::time_point tp) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(tp);
  const auto secs = floor<seconds>(ms);
  const std::time_t tt = static_cast<std::time_t>(secs.time_since_epoch().count());
  std::tm tmv{};
  localtime_r(&tt, &tmv);
  return {tmv, static_cast<int>((ms - secs).count())};
}

// Stored as text in local time, "yyyy-mm-dd hh:nn:ss.zzz": every date of the
// database has this one form, so dates sort and compare as texts and a text
// filter finds a date by any part of it ("2024-05").
std::string formatDataCadastro(std::chrono::system_clock::time_point tp) {
  const auto [tmv, ms] = localParts(tp);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d", tmv.tm_year + 1900, tmv.tm_mon + 1,
                tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, ms);
  return buf;
}

std::string formatNomePadrao(std::chrono::system_clock::time_point tp) {
  const auto [tmv, ms] = localParts(tp);
  (void)ms;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
                tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
  return buf;
}

// The only names an edit may set: they are written into the SQL text.
constexpr std::array<std::string_view, 4> kColunasProjeto = {"id_projeto", "data_cadastro", "nome", "descricao"};

std::string_view colunaProjeto(std::string_view nome) {
  for (std::string_view c : kColunasProjeto)
    if (text::equalsIgnoreCaseAscii(c, nome)) return c;
  return {};
}

}  // namespace

long long TProjectStore::salvarProjeto(std::string_view nome, std::string_view descricao,
                                       std::chrono::system_clock::time_point dataCadastro) {
  std::string nomeFinal(nome);
  if (text::trim(nome).empty()) nomeFinal = "projeto " + formatNomePadrao(std::chrono::system_clock::now());

  try {
    // The id names the run's output folder, so it must be this insert's own
    // row id: the statement that inserts the row gives it back. Reading
    // MAX(id) or the connection's last row id afterwards could give the row
    // of another program, or of another thread sharing the connection.
    store::TSqlStatement ins(FDB.fdConnection(),
                             "INSERT INTO tbprojetos (data_cadastro, nome, descricao) VALUES (:data_cadastro, :nome, "
                             ":descricao) RETURNING id_projeto");
    ins.bind(":data_cadastro", formatDataCadastro(dataCadastro));
    ins.bind(":nome", nomeFinal);
    ins.bind(":descricao", descricao);
    if (!ins.step()) throw std::runtime_error("no row id");
    const long long id = ins.int64(0);
    ins.run();  // to its end, where the row is committed
    return id;
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(t("Não foi possível gravar o projeto em ") + TDatabase::arquivoBD().string() + ": " +
                             e.what());
  }
}

bool TProjectStore::editarProjeto(long long id_projeto,
                                  const std::vector<std::pair<std::string, std::string>>& campos) {
  // Column and value, in order; a column named twice keeps its last value,
  // as an UPDATE naming it twice would.
  std::vector<std::pair<std::string_view, std::string_view>> sets;
  for (const auto& [nome, valor] : campos) {
    const std::string_view coluna = colunaProjeto(nome);
    if (coluna.empty()) continue;
    bool found = false;
    for (auto& s : sets)
      if (s.first == coluna) {
        s.second = valor;
        found = true;
        break;
      }
    if (!found) sets.emplace_back(coluna, valor);
  }
  if (sets.empty()) return false;

  // Values get their own parameter names so that a new id_projeto does not
  // collide with the id that picks the row.
  std::string sql = "UPDATE tbprojetos SET ";
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (i) sql += ", ";
    sql += std::string(sets[i].first) + " = :novo_" + std::string(sets[i].first);
  }
  sql += " WHERE id_projeto = :id_projeto";

  store::TSqlStatement upd(FDB.fdConnection(), sql);
  upd.bind(":id_projeto", id_projeto);
  for (const auto& [coluna, valor] : sets) upd.bind((":novo_" + std::string(coluna)).c_str(), valor);
  upd.run();
  return true;
}

std::optional<TProjetoRow> TProjectStore::carregarProjeto(long long id_projeto) {
  store::TSqlStatement q(FDB.fdConnection(), "SELECT * FROM tbprojetos WHERE id_projeto = :id");
  q.bind(":id", id_projeto);
  if (!q.step()) return std::nullopt;
  TProjetoRow r;
  // Columns are found by name, not by position: a file may hold them in another order.
  if (const int c = q.columnIndex("id_projeto"); c >= 0) r.id_projeto = q.int64(c);
  if (const int c = q.columnIndex("data_cadastro"); c >= 0) r.data_cadastro = q.text(c);
  if (const int c = q.columnIndex("nome"); c >= 0) r.nome = q.text(c);
  if (const int c = q.columnIndex("descricao"); c >= 0) r.descricao = q.text(c);
  return r;
}

bool TProjectStore::excluirProjeto(long long id_projeto) {
  store::TSqlStatement del(FDB.fdConnection(), "DELETE FROM tbprojetos WHERE id_projeto = :id");
  del.bind(":id", id_projeto);
  del.run();
  return sqlite3_changes(FDB.fdConnection()) > 0;
}

std::filesystem::path TProjectStore::pastaProjeto(long long id) {
  return GetAppDataPath() / "out" / std::to_string(id) / "";
}

}  // namespace qm
