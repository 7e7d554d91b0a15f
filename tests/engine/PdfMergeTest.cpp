// PDF files joined by qpdf: pages in list order, the tool's exit status
// read, and a file that lands only when it is complete and never over
// another one. qpdf and pdftotext run for real; a stand-in qpdf on PATH is
// used only where a test must see what was (or was not) started.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/TConvert.h"
#include "support/PdfMaker.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Points PATH somewhere else for the lifetime of the object.
class ScopedPath {
 public:
  // The old value is kept, or the fact that there was none, so the destructor can restore PATH or
  // unset it. The change holds for the whole process while the object lives.
  explicit ScopedPath(const std::string& value) {
    const char* old = std::getenv("PATH");
    FHad = old != nullptr;
    if (old) FOld = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    if (FHad) ::setenv("PATH", FOld.c_str(), 1);
    else ::unsetenv("PATH");
  }

 private:
  std::string FOld;
  bool FHad = false;
};

// Works in another folder for the lifetime of the object.
class ScopedCurrentDir {
 public:
  // FOld is set from the current folder before the change, in the member initialiser, so the
  // destructor returns there.
  explicit ScopedCurrentDir(const fs::path& dir) : FOld(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCurrentDir() { fs::current_path(FOld); }

 private:
  fs::path FOld;
};

// Puts an executable script named `name` in `dir`.
void writeScript(const fs::path& dir, const std::string& name, const std::string& body) {
  // The folder is made first so the write can succeed. Mode 0755 together with the "#!/bin/sh"
  // line lets the script run as a program.
  fs::create_directories(dir);
  qmtest::writeFile(dir / name, "#!/bin/sh\n" + body);
  ::chmod((dir / name).c_str(), 0755);
}

// One page per word.
void writeWords(const fs::path& p, const std::vector<std::string>& words) {
  std::vector<std::vector<qmtest::PdfWord>> pages;
  for (const auto& w : words) pages.push_back({{72, 700, w}});
  qmtest::writePdf(p, pages);
}

// A PDF whose content stream cannot be decoded: qpdf copies it as it is and
// ends with exit status 3 (done, with warnings).
std::string pdfWithBadHexStream() {
  // The fifth object's stream "zzzz>" holds no hex digits, so ASCIIHexDecode cannot decode it.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Length 5 /Filter /ASCIIHexDecode >>\nstream\nzzzz>\nendstream"};
  return qmtest::pdfOfObjects(objects);
}

class PdfMergeTest : public ::testing::Test {
 protected:
  // A fixed clock makes every log line start with "12:00". The progress bar is made active so its
  // values can be checked. Each file the merge reports as written is collected.
  void SetUp() override {
    log.setClock([] { return std::string("12:00"); });
    conv.gLog = &log;
    conv.gProgresso1.gInativo = false;
    conv.gOnFileWritten = [this](const fs::path& p) { written.push_back(p); };
  }
  fs::path pdf(const std::string& name, const std::vector<std::string>& words) {
    writeWords(dir / name, words);
    return dir / name;
  }
  // One path per line, each ended by CR LF, in the form MergePDFsWithQPDF reads.
  static std::string list(const std::vector<fs::path>& paths) {
    std::string s;
    for (const auto& p : paths) s += p.string() + "\r\n";
    return s;
  }
  int pages(const fs::path& p) {
    qm::TConvert::TCommandResult r;
    EXPECT_TRUE(conv.RunCommand({"qpdf", "--show-npages", p.string()}, &r));
    EXPECT_EQ(r.exitStatus, 0) << r.message;
    // The page count is atoi of qpdf's message, so a message that is not a number counts as 0.
    return std::atoi(r.message.c_str());
  }
  // The page texts as pdftotext gives them, each trimmed.
  std::vector<std::string> pageTexts(const fs::path& p) {
    // pdftotext ends each page with a form feed, so the pages are the pieces before each form
    // feed; any text after the last one is not counted.
    const fs::path txt = work / "pages.txt";
    EXPECT_TRUE(conv.RunCommand({"pdftotext", p.string(), txt.string()}));
    std::vector<std::string> texts;
    std::string page;
    for (char c : qmtest::readFile(txt)) {
      if (c == '\f') {
        texts.emplace_back(qm::text::trim(page));
        page.clear();
      } else {
        page += c;
      }
    }
    return texts;
  }
  std::vector<std::string> errorLines() const {
    // Only runs coloured as errors count, so one line can add more than one entry, such as the "
    // [FALHA]" run closing a step line.
    std::vector<std::string> out;
    for (const auto& l : view.lines)
      for (const auto& run : l)
        if (run.cor == qm::lcErro) out.push_back(run.texto);
    return out;
  }
  bool anyOk() const {
    for (const auto& l : view.lines)
      for (const auto& run : l)
        if (run.texto.find("[OK]") != std::string::npos) return true;
    return false;
  }

  // dir holds the sources and outputs whose listings are checked; work holds scripts, probes and
  // text dumps that must not show up in those listings.
  qmtest::TempDir dir, work;
  qmtest::MemoryLogView view;
  qm::TMemoLog log{&view};
  qm::TConvert conv;
  std::vector<fs::path> written;
};

TEST_F(PdfMergeTest, TwoPdfsGiveTheirPagesInListOrder) {
  const fs::path a = pdf("a.pdf", {"Alpha"});
  const fs::path b = pdf("b.pdf", {"Beta", "Gamma"});
  const fs::path c = dir / "c.pdf";
  // b is listed before a, so the pages follow the list and not the names.
  ASSERT_TRUE(conv.MergePDFsWithQPDF(list({b, a}), c, false));
  EXPECT_EQ(pages(c), 3);
  EXPECT_EQ(pageTexts(c), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));
  EXPECT_EQ(view.texts(), (std::vector<std::string>{"12:00 \u2139\uFE0F Processando fusão de dados...",
                                                    "12:00 \u25AA\uFE0F  Incluindo " + b.string(),
                                                    "12:00 \u25AA\uFE0F  Incluindo " + a.string(),
                                                    "12:00 \u2139\uFE0F Executando a fusão de dados...  [OK]"}));
  EXPECT_EQ(written, std::vector<fs::path>{c});
  // Only the merged file is new, so any temporary output must be gone by the end.
  EXPECT_EQ(qmtest::listFiles(dir.path()), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}))
      << "nothing but the merged file is left beside the sources";
  EXPECT_EQ(conv.gProgresso1.Texto(), "Processando...");
  EXPECT_EQ(conv.gProgresso1.MaxValue(), 1);
  EXPECT_EQ(conv.gProgresso1.CurrentValue(), 1);
}

TEST_F(PdfMergeTest, TheSameSourcesGiveTheSameFileByteForByte) {
  const fs::path a = pdf("a.pdf", {"Alpha"});
  const fs::path b = pdf("b.pdf", {"Beta"});
  ASSERT_TRUE(conv.MergePDFsWithQPDF(list({a, b}), dir / "one.pdf", false));
  ASSERT_TRUE(conv.MergePDFsWithQPDF(list({a, b}), work / "two.pdf", false));
  // Two outputs in different folders must match, so the output name and folder never enter the
  // bytes.
  EXPECT_EQ(qmtest::readFile(dir / "one.pdf"), qmtest::readFile(work / "two.pdf"));
}

TEST_F(PdfMergeTest, BlankLinesAndBlanksAroundAPathAreLeftOut) {
  const fs::path a = pdf("a.pdf", {"Alpha"});
  const fs::path b = pdf("b.pdf", {"Beta"});
  // Leading and trailing blanks, tabs and empty lines around each path are skipped.
  ASSERT_TRUE(conv.MergePDFsWithQPDF("\r\n  " + a.string() + " \t\r\n\r\n" + b.string(), dir / "c.pdf", true));
  EXPECT_EQ(pageTexts(dir / "c.pdf"), (std::vector<std::string>{"Alpha", "Beta"}));
  const auto texts = view.texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "12:00 \u25AA\uFE0F  Incluindo " + a.string()), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "12:00 \u25AA\uFE0F  Incluindo " + b.string()), 1);
}

TEST_F(PdfMergeTest, AListWithoutAnyPathTellsSoAndStartsNothing) {
  // A stand-in qpdf tells whether anything was started.
  const fs::path bin = work / "bin";
  const fs::path marker = work / "started";
  // The script only creates the marker, so the marker's existence shows qpdf was started. PATH
  // keeps /usr/bin and /bin so that sh and touch are still found.
  writeScript(bin, "qpdf", "touch '" + marker.string() + "'\n");
  const ScopedPath path(bin.string() + ":/usr/bin:/bin");
  struct Case {
    const char* description;
    std::string list;
  };
  for (const Case& k : {Case{"an empty list", ""}, Case{"one line break", "\r\n"},
                        Case{"blank lines only", "  \r\n\t\r\n \n"}}) {
    SCOPED_TRACE(k.description);
    // The view is cleared for each case so that back() is that case's own line. The error count
    // keeps growing across cases, so it is compared with its earlier value.
    view.lines.clear();
    const int errorsBefore = log.errorCount();
    EXPECT_FALSE(conv.MergePDFsWithQPDF(k.list, dir / "c.pdf", false));
    EXPECT_FALSE(fs::exists(marker)) << "qpdf was started";
    EXPECT_EQ(log.errorCount(), errorsBefore + 1);
    ASSERT_FALSE(view.lines.empty());
    EXPECT_EQ(view.lines.back(), (qm::TLogLine{{"12:00 \u274C  Nenhum arquivo PDF informado.", qm::lcErro}}));
    EXPECT_TRUE(qmtest::listFiles(dir.path()).empty());
    EXPECT_TRUE(written.empty());
  }
}

TEST_F(PdfMergeTest, ADamagedPdfFailsWithTheToolsReasonAndLeavesNoFile) {
  const fs::path a = pdf("a.pdf", {"Alpha"});
  const fs::path bad = dir / "bad.pdf";
  // The first 100 bytes of a valid PDF have no trailer, so qpdf rejects the file.
  qmtest::writeFile(bad, qmtest::readFile(a).substr(0, 100));
  const fs::path c = dir / "c.pdf";
  EXPECT_FALSE(conv.MergePDFsWithQPDF(list({a, bad}), c, false));
  EXPECT_FALSE(fs::exists(c));
  EXPECT_EQ(qmtest::listFiles(dir.path()), (std::vector<std::string>{"a.pdf", "bad.pdf"}))
      << "no part of the merged file is left";
  EXPECT_FALSE(anyOk());
  EXPECT_TRUE(written.empty());
  const auto errors = errorLines();
  // Two error runs appear: " [FALHA]" closing the step line, and the failure message carrying
  // qpdf's own text, which names the bad file.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], " [FALHA]");
  EXPECT_EQ(errors[1].rfind("12:00 \u274C  Falha ao mesclar os arquivos PDF. qpdf: ", 0), 0u) << errors[1];
  EXPECT_NE(errors[1].find(bad.string()), std::string::npos) << errors[1];
  EXPECT_NE(errors[1].find("unable to find trailer dictionary"), std::string::npos) << errors[1];
  // The step line is second to last because the error message comes after it.
  EXPECT_EQ(view.texts()[view.texts().size() - 2], "12:00 \u2139\uFE0F Executando a fusão de dados...  [FALHA]");
}

TEST_F(PdfMergeTest, AMissingSourceFailsNamingIt) {
  const fs::path a = pdf("a.pdf", {"Alpha"});
  const fs::path gone = dir / "gone.pdf";
  EXPECT_FALSE(conv.MergePDFsWithQPDF(list({a, gone}), dir / "c.pdf", false));
  EXPECT_FALSE(fs::exists(dir / "c.pdf"));
  // The missing file is the only error, and no output is written.
  EXPECT_EQ(errorLines(), std::vector<std::string>{"12:00 \u274C  O arquivo " + gone.string() + " não foi encontrado"});
  EXPECT_EQ(qmtest::listFiles(dir.path()), std::vector<std::string>{"a.pdf"});
}

TEST_F(PdfMergeTest, WarningsOfTheToolStillGiveTheMergedFile) {
  const fs::path a = pdf("a.pdf", {"Alpha"});
  const fs::path hex = dir / "hex.pdf";
  qmtest::writeFile(hex, pdfWithBadHexStream());
  {
    // The fixture is what it claims to be: qpdf ends such a merge with status 3.
    qm::TConvert::TCommandResult r;
    // The probe runs real qpdf directly to confirm that this input ends with status 3.
    ASSERT_TRUE(conv.RunCommand({"qpdf", "--empty", "--pages", a.string(), hex.string(), "--",
                                 (work / "probe.pdf").string()},
                                &r));
    ASSERT_EQ(r.exitStatus, 3) << r.message;
  }
  const fs::path c = dir / "c.pdf";
  ASSERT_TRUE(conv.MergePDFsWithQPDF(list({a, hex}), c, false));
  EXPECT_EQ(pages(c), 2);
  EXPECT_TRUE(errorLines().empty());
  EXPECT_EQ(written, std::vector<fs::path>{c});
  const auto texts = view.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "12:00 \u2139\uFE0F Executando a fusão de dados...  [OK]"),
            texts.end());
  // The warning is logged last, coloured as an alert rather than an error, with qpdf's text.
  ASSERT_EQ(view.lines.back().front().cor, qm::lcAlerta);
  EXPECT_NE(texts.back().find("qpdf: operation succeeded with warnings"), std::string::npos) << texts.back();
}

TEST_F(PdfMergeTest, AToolThatFailsAfterWritingLeavesNothingBehind) {
  // A stand-in that writes part of its output, then fails.
  const fs::path bin = work / "bin";
  // The loop leaves out holding the last argument, which is the output path. The script writes
  // part of a PDF there, writes a reason to stderr and exits with 2; the listing afterwards shows
  // that partial file did not stay in dir.
  writeScript(bin, "qpdf",
              "for a; do out=$a; done\n"
              "printf '%%PDF-1.4 partial' > \"$out\"\n"
              "echo 'qpdf: out of space while writing' >&2\n"
              "exit 2\n");
  // PATH holds only this folder, so no other qpdf can be found.
  const ScopedPath path(bin.string());
  const fs::path a = pdf("a.pdf", {"Alpha"});
  EXPECT_FALSE(conv.MergePDFsWithQPDF(list({a}), dir / "c.pdf", false));
  EXPECT_EQ(qmtest::listFiles(dir.path()), std::vector<std::string>{"a.pdf"});
  EXPECT_EQ(errorLines().back(), "12:00 \u274C  Falha ao mesclar os arquivos PDF. qpdf: out of space while writing");
  EXPECT_FALSE(anyOk());
}

TEST_F(PdfMergeTest, AToolThatEndsWithoutAWordIsToldByItsExitStatus) {
  const fs::path bin = work / "bin";
  writeScript(bin, "qpdf", "exit 7\n");
  const ScopedPath path(bin.string());
  const fs::path a = pdf("a.pdf", {"Alpha"});
  EXPECT_FALSE(conv.MergePDFsWithQPDF(list({a}), dir / "c.pdf", false));
  // With nothing on stderr, the message is built from the exit code.
  EXPECT_EQ(errorLines().back(), "12:00 \u274C  Falha ao mesclar os arquivos PDF. qpdf: terminou com o código 7");
  EXPECT_FALSE(fs::exists(dir / "c.pdf"));
}

TEST_F(PdfMergeTest, WithoutQpdfTheMergeFails) {
  // PATH names a folder that does not exist, so qpdf cannot start, and the message carries the
  // system's error text.
  const ScopedPath path((work / "nothing-here").string());
  const fs::path a = pdf("a.pdf", {"Alpha"});
  EXPECT_FALSE(conv.MergePDFsWithQPDF(list({a}), dir / "c.pdf", false));
  EXPECT_EQ(errorLines().back(), "12:00 \u274C  Falha ao mesclar os arquivos PDF. qpdf: No such file or directory");
  EXPECT_EQ(qmtest::listFiles(dir.path()), std::vector<std::string>{"a.pdf"});
}

TEST_F(PdfMergeTest, AnExistingFileIsNotReplaced) {
  const fs::path a = pdf("a.pdf", {"Alpha"});
  const fs::path c = dir / "c.pdf";
  qmtest::writeFile(c, "kept");
  // The merge still succeeds and goes to the next free name, c(2).pdf. The file that was there
  // keeps its contents, and an alert names both files.
  ASSERT_TRUE(conv.MergePDFsWithQPDF(list({a}), c, false));
  EXPECT_EQ(qmtest::readFile(c), "kept");
  EXPECT_EQ(pageTexts(dir / "c(2).pdf"), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(written, std::vector<fs::path>{dir / "c(2).pdf"});
  EXPECT_EQ(view.lines.back(),
            (qm::TLogLine{{"12:00 \u26A0\uFE0F O arquivo c.pdf já existe; a fusão foi salva como c(2).pdf", qm::lcAlerta}}));
}

TEST_F(PdfMergeTest, AFolderThatIsNotThereIsAnErrorOfTheMerge) {
  const fs::path a = pdf("a.pdf", {"Alpha"});
  // A missing output folder is not created; the failure is reported as a processing error.
  EXPECT_FALSE(conv.MergePDFsWithQPDF(list({a}), dir / "no-such-folder" / "c.pdf", false));
  ASSERT_FALSE(errorLines().empty());
  EXPECT_EQ(errorLines().back().rfind("12:00 \u274C  Erro de processamento: ", 0), 0u) << errorLines().back();
  EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

TEST_F(PdfMergeTest, NamesAreFilesWhateverTheyLookLike) {
  // Relative names that qpdf would otherwise read as an option, an
  // argument file or a page range; and a name a shell would run.
  const ScopedCurrentDir here(dir.path());
  writeWords(dir / "-one.pdf", {"One"});
  writeWords(dir / "z", {"Two"});
  writeWords(dir / "@three.pdf", {"Three"});
  const std::string shelly = "a \"b\" $(touch pwned) `touch pwned2`; 'c'.pdf";
  writeWords(dir / shelly, {"Four"});
  ASSERT_TRUE(conv.MergePDFsWithQPDF("-one.pdf\r\nz\r\n@three.pdf\r\n" + shelly + "\r\n", work / "out.pdf", false));
  EXPECT_EQ(pageTexts(work / "out.pdf"), (std::vector<std::string>{"One", "Two", "Three", "Four"}));
  // Neither marker file exists, so no shell ran the name's $(...) or backquotes.
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_FALSE(fs::exists(dir / "pwned2"));
}

TEST_F(PdfMergeTest, RunCommandPassesEachArgumentWholeAndTellsHowTheProgramEnded) {
  qm::TConvert::TCommandResult r;
  // sh gets "sh" as $0 and the last element as $1. That argument comes back whole through stderr,
  // with its blanks, semicolon, $( ) and quotes, and without the trailing newline. A nonzero exit
  // status still returns true, because the program did run.
  EXPECT_TRUE(conv.RunCommand({"sh", "-c", "printf '%s\\n' \"$1\" >&2; exit 5", "sh", "a b; $(c) \"d\""}, &r));
  EXPECT_EQ(r.exitStatus, 5);
  EXPECT_EQ(r.message, "a b; $(c) \"d\"");
  // The result pointer is optional.
  EXPECT_TRUE(conv.RunCommand({"true"}));
  // A program that cannot be started returns false with exitStatus -1, and the message names the
  // program.
  EXPECT_FALSE(conv.RunCommand({"quillmar-no-such-program"}, &r));
  EXPECT_EQ(r.exitStatus, -1);
  EXPECT_NE(r.message.find("quillmar-no-such-program"), std::string::npos) << r.message;
}

}  // namespace
