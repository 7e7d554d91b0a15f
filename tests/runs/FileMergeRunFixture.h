#pragma once
// What the file-merge run tests share: a private data folder and database,
// a log, the window's side of a run (host calls and progress rows), and
// small sources of each kind made by the program's own writers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "engine/TConvert.h"
#include "runs/TFileMergeRun.h"
#include "store/TDatabase.h"
#include "support/PdfMaker.h"
#include "support/TestSupport.h"

namespace qmtest {

struct MergeHost : qm::TRunHost {
  void openOutputWindow(const std::filesystem::path& folder) override { events.push_back("open " + folder.string()); }
  void refreshOutputWindow() override { events.push_back("refresh"); }
  void showInformation(const std::string& text, int seconds) override {
    events.push_back("info " + text + " " + std::to_string(seconds));
  }
  void bringWizardToFront() override { events.push_back("front"); }
  std::vector<std::string> events;
};

// Every text a progress row showed, once each time it changed.
struct RowTexts : qm::TProgressView {
  void progressChanged(const qm::TMeuProgress& p) override {
    if (!p.Texto().empty() && (texts.empty() || texts.back() != p.Texto())) texts.push_back(p.Texto());
  }
  std::vector<std::string> texts;
};

class FileMergeRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.abrirBD();
    log.setClock([] { return std::string("12:00"); });
    conv.gLog = &log;
  }
  qm::TRunServices services() { return {log, db, &host, &stage, &step, &engine}; }
  std::string descricao(long long id) {
    for (const auto& p : db.ApplyCustomFilterProjetos(""))
      if (p.id_projeto == id) return p.descricao;
    return "<missing>";
  }
  std::filesystem::path projectFolder(long long id) const {
    return home.dataFolder() / "out" / std::to_string(id) / "";
  }
  // A PDF of one page per word.
  std::string pdf(const std::string& name, const std::vector<std::string>& words) {
    std::vector<std::vector<PdfWord>> pages;
    for (const auto& w : words) pages.push_back({{72, 700, w}});
    writePdf(home.home() / name, pages);
    return (home.home() / name).string();
  }
  // A workbook or document of one table, written by the program's writers.
  std::string workbook(const std::string& name, const std::string& table) {
    qm::TConvert writer;
    const auto paths = writer.CSVToExcel(tableOf(table), (home.home() / name).string());
    EXPECT_EQ(paths.size(), 1u);
    return paths.empty() ? std::string() : paths.front().string();
  }
  std::string document(const std::string& name, const std::string& table) {
    qm::TConvert writer;
    return writer.CSVToWord(tableOf(table), (home.home() / name).string()).string();
  }
  static std::string tableOf(const std::string& word) {
    return "##" + word + "\r\n\"Nome\";\"Valor\"\r\n\"" + word + "\";\"1\"\r\n##/\r\n";
  }
  std::vector<std::string> errorLines() const {
    std::vector<std::string> out;
    for (const auto& l : view.lines)
      for (const auto& run : l)
        if (run.cor == qm::lcErro) out.push_back(run.texto);
    return out;
  }
  bool anyOk() const {
    for (const auto& t : view.texts())
      if (t.find("[OK]") != std::string::npos) return true;
    return false;
  }

  ScopedDataHome home;
  qm::TDatabase db;
  MemoryLogView view;
  qm::TMemoLog log{&view};
  MergeHost host;
  RowTexts stage, step, engine;
  qm::TConvert conv;
};

}  // namespace qmtest
