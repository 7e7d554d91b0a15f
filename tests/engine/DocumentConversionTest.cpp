// Whole-document conversions: what each kind of source makes and refuses,
// the names outputs land under, and LibreOffice started once for the
// sources it converts alike. LibreOffice and pdftotext run for real; a
// stand-in program is used where a test needs LibreOffice to hang or fail.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "core/TTestSeam.h"
#include "engine/TConvert.h"
#include "engine/TRunStopped.h"
#include "engine/formats/workbook/TXlsxBookWriter.h"
#include "support/PdfMaker.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A workbook of one sheet: a header and two rows.
void writeBook(const fs::path& path, const std::string& word) {
  // Row 0 holds the header and rows 1 and 2 the data. `word` fills the first data cell, so a test
  // can pass non-ASCII text such as "ação" and check that it survives conversion. close() is
  // called before returning, so the file is complete when a test converts it.
  qm::TXlsxBookWriter book(path, "Dados", path.string());
  book.writeString(0, 0, "Nome");
  book.writeString(0, 1, "Valor");
  book.writeString(1, 0, word);
  book.writeNumber(1, 1, 12.5);
  book.writeString(2, 0, "linha dois");
  book.writeNumber(2, 1, 3);
  book.close();
}

// Two book records give the XML reader a repeated element; later tests look for "Dom Casmurro" and
// "1865" in what it makes.
void writeXml(const fs::path& path) {
  qmtest::writeFile(path,
                    "<?xml version=\"1.0\"?><livros><livro><titulo>Dom Casmurro</titulo><ano>1899</ano></livro>"
                    "<livro><titulo>Iracema</titulo><ano>1865</ano></livro></livros>");
}

// One page with three text runs; "Relatorio" stands highest (y 700 against 650), which is why the
// text test expects it to open pdftotext's output.
void writePdf(const fs::path& path) {
  qmtest::writeFile(path, qmtest::pdfBytes({{{72, 700, "Relatorio"}, {72, 650, "Produto"}, {300, 650, "Quantidade"}}}));
}

// The folders of this process's LibreOffice sessions left in the temporary folder.
std::vector<std::string> officeFolders() {
  std::vector<std::string> found;
  // The process id in the prefix keeps folders made by other test processes out of the count, so
  // an empty result means this process's sessions were all removed.
  const std::string prefix = "quillmar-office-" + std::to_string(::getpid()) + "-";
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
    if (e.path().filename().string().starts_with(prefix)) found.push_back(e.path().string());
  return found;
}

// A program that stands in for LibreOffice: `body` is a shell script's.
struct StandIn {
  // The script is marked executable (0755) so it can be run in LibreOffice's place. `program` owns
  // the string whose c_str() the tests hand to the seam switch, so a StandIn must be declared
  // before, and outlive, that switch.
  explicit StandIn(const qmtest::TempDir& dir, const std::string& body) : path(dir / "office-stand-in") {
    qmtest::writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    program = path.string();
  }
  fs::path path;
  std::string program;
};

class DocumentConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed clock makes every log line start with "12:00 ", which lines() strips.
    log.setClock([] { return std::string("12:00"); });
    conv.gLog = &log;
    // Records the name of each file the conversion reports as written, in order, so tests can
    // check both names and order.
    conv.gOnFileWritten = [this](const fs::path& p) { written.push_back(p.filename().string()); };
  }
  // The log's lines after `from`, as "colour|text".
  std::vector<std::string> lines(std::size_t from = 0) const {
    std::vector<std::string> out;
    // Only the first piece of each log line is read. The stamp "12:00 <colour symbol> " is cut
    // off, and a line without it is kept whole.
    for (std::size_t i = from; i < view.lines.size(); ++i) {
      const std::string& s = view.lines[i].front().texto;
      const std::string stamp = "12:00 " + std::string(qm::logColorSymbol(view.lines[i].front().cor)) + " ";
      out.push_back(std::to_string(view.lines[i].front().cor) + "|" +
                    (s.starts_with(stamp) ? s.substr(stamp.size()) : s));
    }
    return out;
  }
  qmtest::TempDir dir;
  qmtest::MemoryLogView view;
  qm::TMemoLog log{&view};
  qm::TConvert conv;
  std::vector<std::string> written;
};

// Builds an expected line in the same "colour|text" form that lines() gives.
std::string line(int cor, const std::string& text) { return std::to_string(cor) + "|" + text; }

TEST_F(DocumentConversionTest, ATypeAKindDoesNotMakeIsRefusedWithItsMessageAndNothingIsMade) {
  writeBook(dir / "livro.xlsx", "a");
  qmtest::writeFile(dir / "carta.docx", "not opened");
  writePdf(dir / "rel.pdf");
  qmtest::writeFile(dir / "pagina.html", "<p>x</p>");
  writeXml(dir / "dados.xml");
  using Method = std::string (qm::TConvert::*)(const std::string&, const fs::path&, const std::string&);
  struct Case {
    const char* description;
    Method method;  // null: ExcelTo, which takes one more parameter
    const char* source;
    const char* type;
    const char* refusal;
  };
  for (const Case& c : {
           Case{"a workbook to a Word document", nullptr, "livro.xlsx", ".docx",
                "O formato .docx não é suportado. Tente usar a opção de conversão de dados estruturados"},
           Case{"a Word document to a workbook", &qm::TConvert::WordTo, "carta.docx", ".xlsx",
                "Não é possível converter de Word para .xlsx. Tente usar a opção de conversão de dados estruturados"},
           Case{"a PDF to a PDF", &qm::TConvert::PDFTo, "rel.pdf", ".pdf",
                "Não é possível converter de PDF para .pdf. Tente usar a opção de conversão de dados estruturados"},
           Case{"a page to a page", &qm::TConvert::HTMLTo, "pagina.html", ".html",
                "Não é possível converter de HTML para .html. Tente usar a opção de conversão de dados estruturados"},
           Case{"an XML file to a Word document", &qm::TConvert::XMLTo, "dados.xml", ".docx",
                "Não é possível converter de XML para .docx. Tente usar outro formato."},
       }) {
    SCOPED_TRACE(c.description);
    // Counting the lines first limits each comparison to this case's lines.
    const std::size_t before = view.lines.size();
    // Each case gets its own destination under "saida", so the check below shows the refusal made
    // no folder.
    const fs::path dest = dir / "saida" / c.description;
    // ExcelTo gets false for its extra parameter here.
    const std::string path = c.method ? (conv.*c.method)((dir / c.source).string(), dest, c.type)
                                      : conv.ExcelTo((dir / c.source).string(), dest, c.type, false);
    // An empty path is how a refusal is returned.
    EXPECT_EQ(path, "");
    // Exactly two lines: the announcement naming the source and type, then the refusal.
    EXPECT_EQ(lines(before),
              (std::vector<std::string>{line(qm::lcImportante, std::string("Arquivo: ") + c.source +
                                                                   ": convertendo para " + c.type),
                                        line(qm::lcErro, c.refusal)}));
    EXPECT_FALSE(fs::exists(dest)) << "a refused type makes no folder";
  }
  // Every refusal happens before LibreOffice would be started.
  EXPECT_EQ(conv.libreOfficeStarts(), 0);
  EXPECT_TRUE(written.empty());
}

TEST_F(DocumentConversionTest, SourcesConvertedAlikeGoThroughOneStartAndLandUnderTheirNamesInTheTypesCase) {
  writeBook(dir / "vendas.xlsx", "ação");
  writeBook(dir / "custos.xlsx", "b");
  writeXml(dir / "livros.xml");
  const fs::path dest = dir / "novo" / "saida";
  const std::vector<std::string> sources = {(dir / "vendas.xlsx").string(), (dir / "livros.xml").string(),
                                            (dir / "custos.xlsx").string()};
  // All three sources are planned before any conversion, so the conversions below share one
  // LibreOffice start. The type keeps its upper case in the output names.
  conv.planDocumentConversions(sources, ".PDF");
  // ExcelTo returns the path followed by CR LF, while XMLTo returns the bare path. The missing
  // folders "novo/saida" are created.
  EXPECT_EQ(conv.ExcelTo(sources[0], dest, ".PDF"), (dest / "vendas.PDF").string() + "\r\n");
  EXPECT_EQ(conv.XMLTo(sources[1], dest, ".PDF"), (dest / "livros.PDF").string());
  EXPECT_EQ(conv.ExcelTo(sources[2], dest, ".PDF"), (dest / "custos.PDF").string() + "\r\n");
  EXPECT_EQ(conv.libreOfficeStarts(), 1) << "the workbooks and the XML file's workbook in one start";
  EXPECT_EQ(written, (std::vector<std::string>{"vendas.PDF", "livros.PDF", "custos.PDF"}));
  // Each output must open with the PDF signature "%PDF-".
  for (const char* name : {"vendas.PDF", "livros.PDF", "custos.PDF"})
    EXPECT_EQ(qmtest::readFile(dest / name).substr(0, 5), "%PDF-") << name;

  // Converted again into the same folder: the next free name of the family.
  EXPECT_EQ(conv.ExcelTo(sources[0], dest, ".PDF"), (dest / "vendas(2).PDF").string() + "\r\n");
  EXPECT_EQ(qmtest::listFiles(dest),
            (std::vector<std::string>{"custos.PDF", "livros.PDF", "vendas(2).PDF", "vendas.PDF"}));
  // Ending the planned conversions removes the session's profile folder from the temporary folder.
  conv.endDocumentConversions();
  EXPECT_TRUE(officeFolders().empty()) << "the session's profile goes with it";
}

TEST_F(DocumentConversionTest, AWorkbookAsTextIsTabSeparatedUtf8WithCrLf) {
  writeBook(dir / "vendas.xlsx", "ação");
  // No plan is made here; the text conversion needs none.
  const std::string path = conv.ExcelTo((dir / "vendas.xlsx").string(), dir / "out", ".txt");
  ASSERT_EQ(path, (dir / "out" / "vendas.txt").string() + "\r\n");
  // The numbers 12.5 and 3 come out as "12.5" and "3". Cells are tab-separated and rows end in CR
  // LF, and the text opens with the byte order mark that the PDF text lacks.
  EXPECT_EQ(qmtest::readFile(dir / "out" / "vendas.txt"),
            "\xEF\xBB\xBFNome\tValor\r\nação\t12.5\r\nlinha dois\t3\r\n");
}

TEST_F(DocumentConversionTest, AnXmlFileIsMadeAWorkbookWithoutLibreOffice) {
  writeXml(dir / "livros.xml");
  const std::string path = conv.XMLTo((dir / "livros.xml").string(), dir / "out", ".xlsx");
  ASSERT_EQ(path, (dir / "out" / "livros.xlsx").string());
  // A fresh TConvert reads sheet 0 back, so nothing cached in `conv` can affect the check.
  const std::string text = qm::TConvert().ExcelGetText(path, 0);
  EXPECT_NE(text.find("Dom Casmurro"), std::string::npos) << text;
  EXPECT_NE(text.find("1865"), std::string::npos) << text;
  EXPECT_EQ(conv.libreOfficeStarts(), 0);
}

TEST_F(DocumentConversionTest, APdfAsTextComesFromPdftotextWithoutByteOrderMark) {
  writePdf(dir / "rel.pdf");
  qmtest::writeFile(dir / "quebrado.pdf", "%PDF-1.4 nothing else");
  struct Texts : qm::TProgressView {
    // Only non-empty texts that differ from the last one kept are recorded, so repeated reports of
    // the same step count once.
    void progressChanged(const qm::TMeuProgress& p) override {
      if (!p.Texto().empty() && (texts.empty() || texts.back() != p.Texto())) texts.push_back(p.Texto());
    }
    std::vector<std::string> texts;
  } progress;
  conv.gProgresso1.ConfigAll(&progress, 100, false);
  conv.gProgresso1.gInativo = false;
  // The type's upper case carries into the output name "rel.TXT".
  const std::string path = conv.PDFTo((dir / "rel.pdf").string(), dir / "out", ".TXT");
  ASSERT_EQ(path, (dir / "out" / "rel.TXT").string());
  const std::string text = qmtest::readFile(path);
  EXPECT_EQ(text.substr(0, 9), "Relatorio");
  EXPECT_NE(text.find("Produto"), std::string::npos);
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  ASSERT_FALSE(progress.texts.empty());
  EXPECT_EQ(progress.texts.front(), "Convertendo PDF para texto...");
  EXPECT_EQ(progress.texts.back(), "Texto salvo com sucesso.");

  // A PDF pdftotext cannot read is told, and the conversion gives nothing.
  const std::size_t before = view.lines.size();
  // The broken PDF gives an empty path and leaves only the earlier output in the folder.
  EXPECT_EQ(conv.PDFTo((dir / "quebrado.pdf").string(), dir / "out", ".txt"), "");
  const std::vector<std::string> told = lines(before);
  // Two lines again: the announcement, then an error that names the file.
  ASSERT_EQ(told.size(), 2u);
  EXPECT_TRUE(told[1].starts_with(line(qm::lcErro, "Erro ao converter PDF para texto: "))) << told[1];
  EXPECT_NE(told[1].find("quebrado.pdf"), std::string::npos) << told[1];
  EXPECT_EQ(qmtest::listFiles(dir / "out"), (std::vector<std::string>{"rel.TXT"}));
  // PDFGetTextPure must give exactly the text written to the file.
  EXPECT_EQ(conv.PDFGetTextPure((dir / "rel.pdf").string(), "tmp_pdf.txt"), text);
}

TEST_F(DocumentConversionTest, ASourceLibreOfficeWritesNothingForIsAnErrorNamingItAtItsTurn) {
  writePdf(dir / "bom.pdf");
  // An empty file is a source LibreOffice writes nothing for. It comes first so the failure falls
  // in the middle of a planned run.
  qmtest::writeFile(dir / "ruim.pdf", "");
  const std::vector<std::string> sources = {(dir / "ruim.pdf").string(), (dir / "bom.pdf").string()};
  conv.planDocumentConversions(sources, ".docx");
  try {
    conv.PDFTo(sources[0], dir / "out", ".docx");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(sources[0]), std::string::npos) << e.what();
  }
  // After the error, the same planned session still converts the next source; the start count
  // below shows no second start.
  EXPECT_EQ(conv.PDFTo(sources[1], dir / "out", ".docx"), (dir / "out" / "bom.docx").string());
  EXPECT_EQ(qmtest::listFiles(dir / "out"), (std::vector<std::string>{"bom.docx"}));
  EXPECT_EQ(conv.libreOfficeStarts(), 1);
}

TEST_F(DocumentConversionTest, LibreOfficeEndingInErrorFailsTheConversionNamingTheSource) {
  writeBook(dir / "vendas.xlsx", "a");
  const StandIn office(dir, "echo 'soffice: broken' >&2; exit 3");
  qm::TSeamSwitch<const char*> program(qm::gTestSeam.libreOfficeProgram, office.program.c_str());
  try {
    conv.ExcelTo((dir / "vendas.xlsx").string(), dir / "out", ".pdf");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    const std::string why = e.what();
    EXPECT_NE(why.find((dir / "vendas.xlsx").string()), std::string::npos) << why;
    EXPECT_NE(why.find("soffice: broken"), std::string::npos) << why;
  }
  // A failed run leaves no file behind.
  EXPECT_TRUE(qmtest::listFiles(dir / "out").empty());
}

TEST_F(DocumentConversionTest, AStopKillsLibreOfficeAndLeavesNeitherProfileNorPartialOutput) {
  writeBook(dir / "vendas.xlsx", "a");
  // Writes half an output where it was told to, then hangs.
  const StandIn office(dir, "while [ \"$1\" != --outdir ]; do shift; done\n"
                            "printf '%%PDF-half' > \"$2/vendas.pdf\"\n"
                            "touch \"" + (dir / "started").string() + "\"\nexec sleep 60");
  qm::TSeamSwitch<const char*> program(qm::gTestSeam.libreOfficeProgram, office.program.c_str());
  // Polling every 20 ms for the marker sets the stop only after the partial output exists, so the
  // check below tests that a real partial file is removed.
  std::thread stopper([&] {
    while (!fs::exists(dir / "started")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    conv.gParar = true;
  });
  // A stop surfaces as TRunStopped, not as an empty result or a runtime_error.
  EXPECT_THROW(conv.ExcelTo((dir / "vendas.xlsx").string(), dir / "out", ".pdf"), qm::TRunStopped);
  stopper.join();
  EXPECT_TRUE(qmtest::listFiles(dir / "out").empty());
  // Even after a stop, ending the conversions leaves no profile folder.
  conv.endDocumentConversions();
  EXPECT_TRUE(officeFolders().empty());
}

}  // namespace
