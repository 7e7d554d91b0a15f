#include "runs/TViewAsText.h"

#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/TIdiomaCaptions.h"
#include "engine/TConvert.h"
#include "engine/readers/TPdfReader.h"

namespace qm {

namespace {

struct TLeitura {
  std::vector<std::string_view> extensoes;
  std::string (*ler)(TConvert&, const std::string&);
};

const std::vector<TLeitura>& leituras() {
  static const std::vector<TLeitura> rows = {
      {{".htm", ".html"}, [](TConvert& c, const std::string& f) { return c.HTMLGetText(c.openFileBrute(f)); }},
      {{".xls", ".xlsx"}, [](TConvert& c, const std::string& f) { return c.ExcelGetText(f, 0); }},
      {{".doc", ".docx"}, [](TConvert& c, const std::string& f) { return c.WordGetText(f); }},
      {{".pdf"}, [](TConvert& c, const std::string& f) { return c.PDFGetText(f, TPdfReader::kTempTxtFile); }},
      // Without a name the table is named after the moment, as the user sees it here.
      {{".csv", ".txt"}, [](TConvert& c, const std::string& f) { return c.CsvTextToCSV(c.openFileBrute(f), ";", ""); }},
      // The row/cell reading, not the record pattern a run uses.
      {{".xml"}, [](TConvert& c, const std::string& f) { return c.XMLGetText(f); }},
      {{".json"}, [](TConvert& c, const std::string& f) { return c.JSONGetText(f); }},
  };
  return rows;
}

const TLeitura* leituraDe(const std::string& ext) {
  for (const TLeitura& row : leituras())
    for (std::string_view e : row.extensoes)
      if (e == ext) return &row;
  return nullptr;
}

}  // namespace

std::string TViewAsText::texto(const std::string& aFile) const {
  // A file that does not exist has no extension here.
  const TLeitura* leitura = leituraDe(FEngine.GetFileExtension(aFile));
  if (!leitura)
    throw std::runtime_error(
        t("O arquivo selecionado não é de um tipo suportado. Preste atenção na extensão do arquivo. Precisa ser "
          ".docx, .xlsx, .pdf, .csv, .txt, .html, .json, .xml"));
  return leitura->ler(FEngine, aFile);
}

}  // namespace qm
