// The program's formats: the lists and messages made of them, LibreOffice's
// filters, and the rule that chooses a file merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/formats/TFormatCatalogue.h"
#include "engine/formats/TMergeRule.h"

namespace {

using qm::TFormatCatalogue;
using qm::TMergeKind;

const TFormatCatalogue& standard() { return TFormatCatalogue::standard(); }

// Turns a braced list of literals into the vector of strings the catalogue's lists are compared
// with.
std::vector<std::string> list(std::initializer_list<const char*> items) { return {items.begin(), items.end()}; }

TEST(FormatCatalogue, MessagesNameTheSourcesInTheOrderUsersKnow) {
  // Messages name only the main extensions, while sourceExtensions also lists each variant (.doc,
  // .xls, .htm) right after its main type.
  EXPECT_EQ(TFormatCatalogue::joined(standard().namedSources()), ".docx, .xlsx, .pdf, .csv, .txt, .html, .json, .xml");
  EXPECT_EQ(standard().unsupportedSourceMessage(),
            "O arquivo selecionado não é de um tipo suportado. Extensões válidas: .docx, .xlsx, .pdf, .csv, .txt, "
            ".html, .json, .xml");
  EXPECT_EQ(standard().unsupportedViewMessage(),
            "O arquivo selecionado não é de um tipo suportado. Preste atenção na extensão do arquivo. Precisa ser "
            ".docx, .xlsx, .pdf, .csv, .txt, .html, .json, .xml");
  EXPECT_EQ(standard().sourceExtensions(),
            list({".docx", ".doc", ".xlsx", ".xls", ".pdf", ".csv", ".txt", ".html", ".htm", ".json", ".xml"}));
}

TEST(FormatCatalogue, TheWizardListsAndTheOpenDialogAreInTheirOwnOrder) {
  // The wizard lists keep this mixed letter case exactly, and the split list is the same list in
  // the same order.
  const auto wizard = list({".xlsx", ".CSV", ".HTML", ".PDF", ".docx", ".TXT", ".JSon", ".XML"});
  EXPECT_EQ(standard().wizardFormats(), wizard);
  EXPECT_EQ(standard().wizardSplitFormats(), wizard);
  EXPECT_EQ(standard().dialogFilterText(),
            "Todos|*.*|Excel|*.xlsx;*.xls|TXT|*.txt|PDF|*.pdf|Json|*.json|XML|*.xml|Word|*.doc;*.docx|HTML|*.html;"
            "*.htm|CSV|*.csv|TSV|*.tsv");
  struct Hint {
    const char* ext;
    const char* hint;
  };
  for (const Hint& h : {Hint{".xlsx", "Excel (.xlsx)"}, Hint{".docx", "Word (.docx)"}, Hint{".pdf", "PDF (.pdf)"},
                        Hint{".csv", "CSV (.csv)"}, Hint{".json", "JSON (.json)"}, Hint{".xml", "XML (.xml)"},
                        Hint{".html", "HTML (.html)"}, Hint{".txt", "TXT (.txt)"}}) {
    ASSERT_NE(standard().find(h.ext), nullptr) << h.ext;
    EXPECT_EQ(TFormatCatalogue::hint(*standard().find(h.ext)), h.hint);
  }
  // Every output type, variants included, is known; only a structured writer makes one written.
  EXPECT_EQ(standard().outputTypes(),
            list({".xlsx", ".xls", ".csv", ".html", ".htm", ".pdf", ".docx", ".doc", ".txt", ".json", ".xml"}));
  // writtenTypes is outputTypes without .htm and .pdf.
  EXPECT_EQ(standard().writtenTypes(), list({".xlsx", ".xls", ".csv", ".html", ".docx", ".doc", ".txt", ".json", ".xml"}));
  for (const char* t : {".PDF", ".JSon", ".HTM", ".xls"}) EXPECT_TRUE(standard().isOutput(t)) << t;
  // isOutput ignores case but needs the leading dot, so "pdf" and "" are refused, as are types
  // with no entry.
  for (const char* t : {".odt", ".tsv", ".md", "", "pdf"}) EXPECT_FALSE(standard().isOutput(t)) << t;
}

TEST(FormatCatalogue, TheEmailExtractionReadsOfficePdfAndPagesAndFortySixTextTypes) {
  EXPECT_EQ(standard().emailReadTypes(), list({".docx", ".doc", ".xlsx", ".xls", ".pdf", ".html", ".htm"}));
  const auto texts = standard().emailTextTypes();
  // A set both finds duplicates, when its size differs from the list's, and makes the comparison
  // below independent of order.
  std::set<std::string> group(texts.begin(), texts.end());
  EXPECT_EQ(group.size(), texts.size()) << "an extension listed twice";
  // The text group as users know it holds the page types too, caught first by the page reading.
  group.insert(".html");
  group.insert(".htm");
  const std::set<std::string> expected = {
      ".csv", ".txt",  ".sql",  ".tsv", ".json", ".xml", ".log", ".ini", ".cfg", ".yaml",  ".yml", ".toml",
      ".md",  ".rst",  ".html", ".htm", ".css",  ".js",  ".php", ".py",  ".rb",  ".java",  ".c",   ".cpp",
      ".h",   ".hpp",  ".cs",   ".sh",  ".bat",  ".cmd", ".ps1", ".lua", ".r",   ".swift", ".pl",  ".pm",
      ".go",  ".dart", ".kt",   ".kts", ".rs",   ".pas", ".dpr", ".dfm", ".lfm", ".fpc",   ".vb",  ".vbs"};
  EXPECT_EQ(group, expected);
  // The expected set holds 48 entries; with .html and .htm added to reach it, the text list itself
  // must hold the other 46 and not the page types.
  EXPECT_EQ(texts.size(), 46u);
}

TEST(FormatCatalogue, LibreOfficeFiltersOfWholeDocumentConversions) {
  struct Case {
    const char* target;
    qm::TOfficeModule module;
    const char* argument;
  };
  using M = qm::TOfficeModule;
  // convertTo gives "extension:filter" for a type the given module can write, and "" otherwise, as
  // for .xlsx from writer or any type with no module.
  for (const Case& c : {Case{".docx", M::writer, "docx:MS Word 2007 XML"}, Case{".pdf", M::writer, "pdf:writer_pdf_Export"},
                        Case{".pdf", M::calc, "pdf:calc_pdf_Export"}, Case{".html", M::calc, "html:HTML (StarCalc)"},
                        Case{".txt", M::writer, "txt:Text"}, Case{".xlsx", M::calc, "xlsx:Calc MS Excel 2007 XML"},
                        Case{".xlsx", M::writer, ""}, Case{".docx", M::calc, ""}, Case{".json", M::writer, ""},
                        Case{".pdf", M::none, ""}}) {
    EXPECT_EQ(TFormatCatalogue::convertTo(*standard().find(c.target), c.module), c.argument) << c.target;
  }
  // What each kind of source may become as a whole document.
  struct Whole {
    const char* source;
    M module;
    std::vector<std::string> targets;
  };
  for (const Whole& w : {Whole{".xlsx", M::calc, {".pdf", ".html", ".txt"}}, Whole{".xls", M::calc, {".pdf", ".html", ".txt"}},
                         Whole{".doc", M::writer, {".pdf", ".html", ".docx", ".txt"}},
                         Whole{".pdf", M::writer, {".html", ".docx", ".txt"}},
                         Whole{".htm", M::writer, {".pdf", ".docx", ".txt"}},
                         Whole{".xml", M::calc, {".pdf", ".html", ".txt", ".xlsx"}}, Whole{".csv", M::none, {}}}) {
    const qm::TFormat* f = standard().find(w.source);
    ASSERT_NE(f, nullptr) << w.source;
    EXPECT_EQ(f->wholeDocument.module, w.module) << w.source;
    EXPECT_EQ(f->wholeDocument.targets, w.targets) << w.source;
    // Every target can be named and, but for text through pdftotext, written by LibreOffice.
    for (const std::string& t : w.targets) {
      ASSERT_NE(standard().find(t), nullptr) << t;
      // Every target but txt from pdf must have a LibreOffice filter in the source's module.
      if (f->extension() != ".pdf" || t != ".txt") {
        EXPECT_FALSE(TFormatCatalogue::convertTo(*standard().find(t), w.module).empty()) << w.source << t;
      }
    }
  }
  // A refused type is named as the user gave it.
  struct Refused {
    const char* source;
    const char* type;
    const char* message;
  };
  // Each refusal keeps the type as the user typed it, ".PDF" included; an .xlsx source and an .xml
  // source each use their own wording, and the others share one.
  for (const Refused& r :
       {Refused{".xlsx", ".docx", "O formato .docx não é suportado. Tente usar a opção de conversão de dados estruturados"},
        Refused{".docx", ".xlsx", "Não é possível converter de Word para .xlsx. Tente usar a opção de conversão de dados "
                                  "estruturados"},
        Refused{".pdf", ".PDF", "Não é possível converter de PDF para .PDF. Tente usar a opção de conversão de dados "
                                "estruturados"},
        Refused{".html", ".html", "Não é possível converter de HTML para .html. Tente usar a opção de conversão de dados "
                                  "estruturados"},
        Refused{".xml", ".docx", "Não é possível converter de XML para .docx. Tente usar outro formato."}}) {
    const qm::TWholeDocument& w = standard().find(r.source)->wholeDocument;
    EXPECT_FALSE(TFormatCatalogue::accepts(w, r.type)) << r.source << r.type;
    EXPECT_EQ(TFormatCatalogue::refusal(w, r.type), r.message);
  }
  // accepts ignores the letter case of the requested type.
  EXPECT_TRUE(TFormatCatalogue::accepts(standard().find(".xls")->wholeDocument, ".PDF"));
  EXPECT_TRUE(TFormatCatalogue::accepts(standard().find(".xml")->wholeDocument, ".xlsx"));
  EXPECT_EQ(standard().find(".pdf")->wholeDocument.importFilter, "writer_pdf_import");
  EXPECT_EQ(standard().find(".doc")->readAs, ".docx");
  EXPECT_EQ(standard().find(".xls")->mime, "application/vnd.ms-excel");
  EXPECT_EQ(standard().find(".htm")->mime, "text/html");
}

TEST(FormatCatalogue, APastedTextIsSavedUnderTheTypeItShows) {
  struct Case {
    const char* pasted;
    const char* type;
  };
  for (const Case& c : {Case{"um;dois", ".csv"}, Case{"  a\tb  ", ".csv"}, Case{"x, y", ".csv"},
                        Case{"{\"a\": 1, \"b\": 2}", ".json"}, Case{" [1,2]", ".json"}, Case{"palavra", ".txt"},
                        Case{"<P>texto</P>", ".html"}, Case{"antes <TABLE>", ".html"},
                        Case{"<?xml version=\"1.0\"?><html><p>x</p></html>", ".xml"}, Case{"a <?XML b", ".xml"}}) {
    // Cases show the order: any "<?xml", in either case and anywhere in the text, makes .xml even
    // with HTML tags present; HTML tags make .html; a leading "{" or "[" after blanks makes .json;
    // separators such as ';', tab or ", " make .csv; a single word is .txt.
    EXPECT_EQ(standard().pastedTextType(c.pasted), c.type) << c.pasted;
  }
}

TEST(FormatCatalogue, EveryExtensionIsOneEntryLowerCaseWithItsDot) {
  std::set<std::string> seen;
  for (const qm::TFormat& f : standard().formats())
    for (const std::string& e : f.extensions) EXPECT_TRUE(seen.insert(e).second) << e;
  EXPECT_EQ(standard().find(".CSV"), nullptr);
  // find matches only the stored lower-case form; findType folds the case first.
  EXPECT_EQ(standard().findType(".CSV"), standard().find(".csv"));

  TFormatCatalogue c;
  qm::TFormat f;
  f.extensions = {".abc"};
  c.add(f);
  // add throws for an empty list, upper case, a missing dot, a lone dot, and an extension already
  // in the catalogue even when listed beside a new one.
  const std::vector<std::vector<std::string>> bads = {{}, {".ABC2"}, {"abc2"}, {"."}, {".x", ".abc"}};
  for (const auto& bad : bads) {
    qm::TFormat g;
    g.extensions = bad;
    EXPECT_THROW(c.add(g), std::invalid_argument) << (bad.empty() ? "" : bad.back());
  }
  // No failed add leaves anything behind, not even ".x" from the last list, so the catalogue still
  // holds only ".abc".
  EXPECT_EQ(c.formats().size(), 1u);
}

// One parameter row: the paths given, the merge kind expected and the message and log line, both
// "" when a merge is chosen.
struct MergeCase {
  const char* name;
  std::vector<std::string> paths;
  TMergeKind kind;
  const char* message;  // "" when chosen
  const char* logLine;
};

const char* kNotAlike = "Na fusão de arquivos, todos os arquivos precisam ser do mesmo tipo!";
const char* kUseConvert =
    "São suportados arquivos .pdf, .xlsx e .docx. Para fundir arquivos html, csv, json, xml e txt, use a função "
    "CONVERTER, na opção de dados estruturados, pois para estes formatos já existe a opção de fundir dados de uma "
    "forma ainda mais flexível";

class MergeRule : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeRule, ChoosesTheFileMergeOrSaysWhyNone) {
  // The choice is judged on the standard catalogue, so a type's merge kind comes from its entry
  // there.
  const qm::TMergeChoice c = qm::TMergeRule(standard()).choose(GetParam().paths);
  EXPECT_EQ(c.kind, GetParam().kind);
  EXPECT_EQ(c.message, GetParam().message);
  EXPECT_EQ(c.logLine, GetParam().logLine);
}

// Files merge only when every extension is the same, letter case included; a known type without a
// merge gets kUseConvert and a log line naming it in lower case, as ".csv" for ".CSV".
INSTANTIATE_TEST_SUITE_P(
    Lists, MergeRule,
    ::testing::Values(
        MergeCase{"PdfsInUpperCase", {"/a/A.PDF", "/b/B.PDF", "/c/C.PDF"}, TMergeKind::pdf, "", ""},
        MergeCase{"Workbooks", {"/a/x.xlsx", "/a/y.xlsx"}, TMergeKind::workbook, "", ""},
        MergeCase{"OneDocument", {"/a/carta.docx"}, TMergeKind::document, "", ""},
        MergeCase{"LetterCaseDiffers", {"/a/a.pdf", "/a/b.PDF"}, TMergeKind::none, kNotAlike, kNotAlike},
        MergeCase{"MixedTypes", {"/a/a.pdf", "/a/b.docx"}, TMergeKind::none, kNotAlike, kNotAlike},
        MergeCase{"EmptyList", {}, TMergeKind::none, kNotAlike, kNotAlike},
        MergeCase{"NoExtension", {"/a/LEIAME", "/b/NOTAS"}, TMergeKind::none, kNotAlike, kNotAlike},
        // The type is the name from its last dot on, not the folder's.
        MergeCase{"DotInFolder", {"/a.pdf/x", "/b.pdf/y"}, TMergeKind::none, kNotAlike, kNotAlike},
        MergeCase{"CsvFiles", {"/a/a.CSV", "/a/b.CSV"}, TMergeKind::none, kUseConvert,
                  "Este tipo de arquivo (.csv) não é suportado para esta operação"},
        MergeCase{"OldWorkbooks", {"/a/a.xls"}, TMergeKind::none, kUseConvert,
                  "Este tipo de arquivo (.xls) não é suportado para esta operação"},
        MergeCase{"OldDocuments", {"/a/a.doc", "/a/b.doc"}, TMergeKind::none, kUseConvert,
                  "Este tipo de arquivo (.doc) não é suportado para esta operação"},
        MergeCase{"UnknownType", {"/a/a.zip"}, TMergeKind::none, kUseConvert,
                  "Este tipo de arquivo (.zip) não é suportado para esta operação"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each merge kind maps to the wizard's mode name, and none maps to an empty name.
TEST(MergeRuleModes, AreTheWizardsModes) {
  EXPECT_EQ(qm::TMergeRule::mode(TMergeKind::pdf), "fundir_pdf");
  EXPECT_EQ(qm::TMergeRule::mode(TMergeKind::workbook), "fundir_excel");
  EXPECT_EQ(qm::TMergeRule::mode(TMergeKind::document), "fundir_word");
  EXPECT_EQ(qm::TMergeRule::mode(TMergeKind::none), "");
}

}  // namespace
