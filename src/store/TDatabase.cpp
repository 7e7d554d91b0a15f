#include "store/TDatabase.h"

#include <initializer_list>
#include <stdexcept>

#include <sqlite3.h>

#include "core/AppDataPath.h"
#include "core/TIdiomaCaptions.h"
#include "core/TextUtils.h"
#include "store/FilterTerms.h"
#include "store/SqlStatement.h"

namespace qm {

using store::TSqlStatement;

namespace {

// The window and the command line may hold the file at the same time; a
// writer waits this long for the other one before giving up.
constexpr int kBusyTimeoutMs = 5000;

std::string quoteIdentifier(std::string_view name) {
  std::string q = "\"";
  q += text::replaceAll(name, "\"", "\"\"");
  q += '"';
  return q;
}

// Column types come from code, but they still end up in SQL text; only plain
// type names such as "VARCHAR(250)" or "DECIMAL(10, 2)" are let through.
bool isPlainTypeName(std::string_view tipo) {
  if (text::trim(tipo).empty()) return false;
  for (char c : tipo) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                    c == '(' || c == ')' || c == ',';
    if (!ok) return false;
  }
  return true;
}

// " WHERE (a LIKE ? ... OR b LIKE ? ...) OR (...)" for the terms of a filter,
// "" when it has none; the patterns to bind, in order, go to params.
std::string likeWhere(std::string_view filtro, std::initializer_list<const char*> columns,
                      std::vector<std::string>& params) {
  if (text::trim(filtro).empty()) return {};
  std::string where;
  for (const std::string& term : store::splitFilterTerms(filtro)) {
    const std::string pattern = store::likeContainsPattern(term);
    where += where.empty() ? " WHERE (" : " OR (";
    bool first = true;
    for (const char* col : columns) {
      if (!first) where += " OR ";
      first = false;
      where += col;
      where += " LIKE ? ESCAPE '\\'";
      params.push_back(pattern);
    }
    where += ')';
  }
  return where;
}

}  // namespace

TDatabase::~TDatabase() { fecharBD(); }

std::filesystem::path TDatabase::arquivoBD() { return GetAppDataPath() / "quillmar.bd"; }

void TDatabase::fecharBD() {
  if (FConnection) {
    sqlite3_close_v2(FConnection);
    FConnection = nullptr;
  }
}

bool TDatabase::somenteLeitura() const { return FConnection && sqlite3_db_readonly(FConnection, "main") == 1; }

void TDatabase::abrirBD() {
  fecharBD();
  const std::string file = arquivoBD().string();
  // A file the user may only read (or one in a read-only folder) is opened
  // for reading by sqlite itself: listing projects must still work there.
  // The connection may be used from several threads, one call at a time.
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw std::runtime_error(file + ": " + msg);
  }
  FConnection = db;
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  try {
    // The database file keeps its texts in UTF-16, so a new file is made so.
    // The pragma only acts before the first write to a new file and writes
    // nothing itself, so an existing file keeps the encoding it has.
    store::execSql(db, "PRAGMA encoding = \"UTF-16\";");
    criarTabelas();
  } catch (const std::runtime_error& e) {
    // A half-opened database would let callers write to a file of unknown shape.
    fecharBD();
    throw std::runtime_error(file + ": " + e.what());
  } catch (...) {
    fecharBD();
    throw;
  }
}

bool TDatabase::temTabela(const char* nome) {
  TSqlStatement q(FConnection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
  q.bind(1, std::string_view(nome));
  return q.step();
}

void TDatabase::criarTabelas() {
  enum class Falha { ignorada, informada, fatal };
  struct Tabela {
    const char* nome;
    const char* sql;
    Falha falha;
  };
  // Tables that only some features use may fail without keeping the program
  // from starting. Only missing tables are created: a complete file is not
  // written to at all, so it may be read-only and many programs may open it
  // at once without queueing for its write lock.
  static constexpr Tabela kTabelas[] = {
      {"tbprojetos",
       "CREATE TABLE IF NOT EXISTS tbprojetos(id_projeto INTEGER PRIMARY KEY,  data_cadastro DATETIME,  nome "
       "VARCHAR,  descricao VARCHAR )",
       Falha::ignorada},
      {"tbconfig",
       "CREATE TABLE IF NOT EXISTS tbconfig(id_config INTEGER PRIMARY KEY,  categoria VARCHAR,  nome VARCHAR,  valor "
       "VARCHAR,  tipo VARCHAR,  descricao VARCHAR)",
       Falha::fatal},
      {"tbmemo",
       "CREATE TABLE IF NOT EXISTS tbmemo(nome_dados VARCHAR,  criacao DATETIME,  edicao DATETIME,  categoria "
       "VARCHAR,  descricao VARCHAR,  texto BLOB )",
       Falha::fatal},
      {"tbregras",
       "CREATE TABLE IF NOT EXISTS tbregras(id_regra INTEGER PRIMARY KEY,  data_cadastro DATETIME,  nome_regra "
       "VARCHAR,  ativa BOOLEAN,  descricao VARCHAR,  dados TEXT )",
       Falha::ignorada},
      {"tblistas",
       "CREATE TABLE IF NOT EXISTS tblistas(id_lista INTEGER PRIMARY KEY,  data_cadastro DATETIME,  nome_lista "
       "VARCHAR,  ativa BOOLEAN,  descricao VARCHAR,  dados TEXT )",
       Falha::ignorada},
      {"tbemailsinvalidos",
       "CREATE TABLE IF NOT EXISTS tbemailsinvalidos(email VARCHAR PRIMARY KEY NOT NULL,  data_cadastro date,  "
       "tipo_erro VARCHAR,  uid integer,  texto_retorno VARCHAR,  conta_email VARCHAR,  hits integer )",
       Falha::ignorada},
      {"tbcontatos",
       "CREATE TABLE IF NOT EXISTS tbcontatos(id_contato INTEGER PRIMARY KEY,  data_cadastro DATETIME,  data_uso "
       "DATETIME,  data_revert DATETIME,  id_unico varchar,  assunto_msg VARCHAR,  nome VARCHAR,  email VARCHAR,  "
       "email_dominio VARCHAR,  email_gratis integer,  email_internacional integer,  email_valido integer,  "
       "email_testado integer,  email_pais VARCHAR,  email_erro varchar,  telefone VARCHAR,  whatsapp VARCHAR,  obs "
       "VARCHAR,  data_teste DATETIME,  tipo_inclusao integer,  extra VARCHAR )",
       Falha::informada},
      {"tbContas",
       "CREATE TABLE IF NOT EXISTS tbContas (id_conta INTEGER PRIMARY KEY,  email VARCHAR(250),  senha "
       "VARCHAR(250),  servidor_imap VARCHAR(250),  servidor_smtp VARCHAR(250),  nome_usuario VARCHAR(250),  "
       "tipo_autenticacao VARCHAR(50),  usar_tls VARCHAR(50),  versao_ip VARCHAR(50),  modo_ssl VARCHAR(50),  "
       "metodo_ssl VARCHAR(50),  usar_ehlo BOOLEAN,  porta_imap VARCHAR(50),  porta_smtp VARCHAR(50),  descricao "
       "VARCHAR(250),  nome VARCHAR(250),  conta_ativa BOOLEAN,  inbox_folder VARCHAR(50),  last_uid VARCHAR(50),  "
       "mailbox_separator VARCHAR(2) )",
       Falha::fatal},
  };

  sqlite3* db = FConnection;
  for (const Tabela& tb : kTabelas) {
    if (temTabela(tb.nome)) continue;
    switch (tb.falha) {
      case Falha::fatal:
        store::execSql(db, tb.sql);
        break;
      case Falha::ignorada:
        store::tryExecSql(db, tb.sql);
        break;
      case Falha::informada: {
        const std::string erro = store::tryExecSql(db, tb.sql);
        if (!erro.empty() && onSchemaMessage) onSchemaMessage(erro);
        break;
      }
    }
  }
  // A file whose accounts table was made before these columns existed gets them here.
  addField("tbContas", "last_uid", "VARCHAR");
  addField("tbContas", "nome", "VARCHAR");
}

bool TDatabase::addField(const std::string& nomeTabela, const std::string& nomeCampo, const std::string& tipo) {
  if (!FConnection || !isPlainTypeName(tipo)) return false;
  try {
    TSqlStatement info(FConnection, "SELECT name FROM pragma_table_info(?)");
    info.bind(1, nomeTabela);
    while (info.step())
      if (text::equalsIgnoreCaseAscii(info.text(0), nomeCampo)) return false;
    const std::string sql =
        "ALTER TABLE " + quoteIdentifier(nomeTabela) + " ADD " + quoteIdentifier(nomeCampo) + " " + tipo;
    TSqlStatement alter(FConnection, sql);
    alter.run();
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

long long TDatabase::getLasdInserdID() {
  if (!FConnection) throw std::runtime_error(t("Banco de dados não está aberto"));
  return sqlite3_last_insert_rowid(FConnection);
}

bool TDatabase::compactar() {
  if (!FConnection) throw std::runtime_error(t("Banco de dados não está aberto"));
  if (somenteLeitura()) return false;
  // Compacting is housekeeping: when another program holds the file, it waits
  // for the next start rather than holding up this one.
  sqlite3_busy_timeout(FConnection, 0);
  const int rc = sqlite3_exec(FConnection, "VACUUM;", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(FConnection, kBusyTimeoutMs);
  if (rc == SQLITE_OK) return true;
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:  // also a folder where the journal cannot be made
      return false;
    default:
      throw std::runtime_error(std::string(sqlite3_db_filename(FConnection, "main")) + ": " + sqlite3_errmsg(FConnection));
  }
}

std::vector<TProjetoRow> TDatabase::ApplyCustomFilterProjetos(std::string_view filtro) {
  std::vector<std::string> params;
  const std::string where = likeWhere(filtro, {"nome", "descricao"}, params);
  TSqlStatement q(FConnection, "SELECT * FROM tbprojetos" + where + " ORDER BY id_projeto DESC");
  for (std::size_t i = 0; i < params.size(); ++i) q.bind(static_cast<int>(i + 1), params[i]);

  // Columns are found by name, not by position: a file may hold them in another order.
  const int cId = q.columnIndex("id_projeto"), cData = q.columnIndex("data_cadastro"), cNome = q.columnIndex("nome"),
            cDesc = q.columnIndex("descricao");
  std::vector<TProjetoRow> rows;
  while (q.step()) {
    TProjetoRow r;
    if (cId >= 0) r.id_projeto = q.int64(cId);
    if (cData >= 0) r.data_cadastro = q.text(cData);
    if (cNome >= 0) r.nome = q.text(cNome);
    if (cDesc >= 0) r.descricao = q.text(cDesc);
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<TListaRow> TDatabase::ApplyCustomFilterListas(std::string_view filtro) {
  std::vector<std::string> params;
  const std::string where = likeWhere(filtro, {"nome_lista", "data_cadastro", "descricao"}, params);
  TSqlStatement q(FConnection, "SELECT * FROM tblistas" + where + " ORDER BY nome_lista DESC");
  for (std::size_t i = 0; i < params.size(); ++i) q.bind(static_cast<int>(i + 1), params[i]);

  const int cId = q.columnIndex("id_lista"), cData = q.columnIndex("data_cadastro"),
            cNome = q.columnIndex("nome_lista"), cAtiva = q.columnIndex("ativa"), cDesc = q.columnIndex("descricao"),
            cDados = q.columnIndex("dados");
  std::vector<TListaRow> rows;
  while (q.step()) {
    TListaRow r;
    if (cId >= 0) r.id_lista = q.int64(cId);
    if (cData >= 0) r.data_cadastro = q.text(cData);
    if (cNome >= 0) r.nome_lista = q.text(cNome);
    if (cAtiva >= 0) r.ativa = q.flag(cAtiva);
    if (cDesc >= 0) r.descricao = q.text(cDesc);
    if (cDados >= 0) r.dados = q.text(cDados);
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace qm
