// A format registered in a catalogue is offered everywhere the program
// names, reads or writes formats, and the program's own catalogue is untouched.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/TMemoLog.h"
#include "engine/TConvert.h"
#include "engine/formats/TFormatCatalogue.h"
#include "engine/formats/TMergeRule.h"
#include "runs/TMemoUtils.h"
#include "runs/TViewAsText.h"
#include "support/TestSupport.h"

namespace {

using qm::TFormatCatalogue;

// Reads a file as one table "QMX" holding its text as one value.
class TQmxReader : public qm::TSourceReader {
 public:
  // Returning true is what makes canReadConcurrently report true for this format's files.
  bool concurrent() const override { return true; }
  qm::TNormalisedText read(const std::string& path, qm::TReadContext&) const override {
    qm::TNormalisedText out;
    // The whole file text becomes the single quoted value of table "QMX". The text is not escaped,
    // so a quote in the file would end the value early.
    out.text = "##QMX\r\n\"" + qmtest::readFile(path) + "\"\r\n##/\r\n";
    return out;
  }
};

// Writes nothing; tells which file it was asked for.
class TQmxWriter : public qm::TTableWriter {
 public:
  explicit TQmxWriter(qm::TWriterContext ctx, std::vector<std::string>* asked)
      : TTableWriter(std::move(ctx)), FAsked(asked) {}
  // Nothing is written. The asked name is recorded and returned as the one file written.
  std::vector<std::filesystem::path> write(qm::TTextSource&, const std::string& aFilename) override {
    FAsked->push_back(aFilename);
    return {aFilename};
  }

 private:
  std::vector<std::string>* FAsked;
};

bool holds(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class NewFormat : public ::testing::Test {
 protected:
  // The standard formats are copied into a separate catalogue before the new one is added, so the
  // standard catalogue itself never gains it.
  void SetUp() override {
    for (const qm::TFormat& f : TFormatCatalogue::standard().formats()) formats.add(f);
    qm::TFormat f;
    f.extensions = {".qmx", ".qmz"};
    f.name = "Quillmar";
    f.offeredAs = ".QMX";
    f.mime = "application/x-quillmar";
    f.reader = std::make_shared<TQmxReader>();
    f.viewAsText = [](qm::TConvert&, const std::string& p) { return "visto: " + qmtest::readFile(p); };
    f.email = {"ABRINDO ARQUIVO QMX... (", qm::readPlainText};
    // The writer factory captures the fixture, so every writer it makes records into asked.
    f.writer = [this](qm::TWriterContext ctx) { return std::make_unique<TQmxWriter>(std::move(ctx), &asked); };
    f.merge = qm::TMergeKind::none;
    // Pasted text is claimed for this format only when its trimmed form starts with "QMX:".
    f.pastedAs = [](std::string_view trimmed, std::string_view) { return trimmed.starts_with("QMX:"); };
    f.places.paste = 0;
    formats.add(f);
    // The source has an upper-case extension, so reading and scanning must match extensions
    // regardless of case.
    qmtest::writeFile(dir / "dados.QMX", "ana@x.com");
  }
  qmtest::TempDir dir;
  TFormatCatalogue formats;
  std::vector<std::string> asked;
};

TEST_F(NewFormat, IsReadWrittenShownAndScannedForAddresses) {
  qm::TConvert engine(formats);
  const std::string source = (dir / "dados.QMX").string();
  EXPECT_EQ(engine.GetFileContent(source), "##QMX\r\n\"ana@x.com\"\r\n##/\r\n");
  EXPECT_TRUE(engine.canReadConcurrently(source));
  EXPECT_EQ(qm::TViewAsText(engine).texto(source), "visto: ana@x.com");

  // The extension is asked for as ".QmX", yet the saved file takes the source's stem with ".qmx",
  // in the folder "out".
  const std::string saved = engine.SaveCsvToFile("##T\r\n\"a\"\r\n##/\r\n", ".QmX", "origem.csv", dir / "out");
  EXPECT_EQ(std::filesystem::path(saved).filename(), "origem.qmx");
  // The save goes through the new format's writer, which is asked for exactly the returned path.
  EXPECT_EQ(asked, std::vector<std::string>{saved});

  qmtest::MemoryLogView view;
  qm::TMemoLog log(&view);
  qm::TMemoUtils memo(&log, formats);
  std::string memoText;
  // Addresses are read with the format's own email reader. Its log line is the format's prefix
  // followed by the file name and ")".
  memo.exibirDadosDrag(memoText, std::vector<std::string>{source});
  EXPECT_EQ(memoText, "ana@x.com\r\n");
  const auto lines = view.texts();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("ABRINDO ARQUIVO QMX... (dados.QMX)") != std::string::npos;
  }));

  // The program's own engine does not know it.
  qm::TConvert plain;
  // An engine built on the standard catalogue cannot read or show the new format and throws
  // runtime_error.
  EXPECT_THROW(plain.GetFileContent(source), std::runtime_error);
  EXPECT_THROW(qm::TViewAsText(plain).texto(source), std::runtime_error);
  EXPECT_EQ(TFormatCatalogue::standard().find(".qmx"), nullptr);
}

TEST_F(NewFormat, IsNamedInEveryListAndMessage) {
  // A format added to a catalogue comes after the standard ones. Messages name only its first
  // extension (".qmx"), while source extensions end with its last one (".qmz").
  EXPECT_EQ(formats.namedSources().back(), ".qmx");
  EXPECT_EQ(formats.unsupportedSourceMessage(),
            TFormatCatalogue::standard().unsupportedSourceMessage() + ", .qmx");
  EXPECT_EQ(formats.unsupportedViewMessage(), TFormatCatalogue::standard().unsupportedViewMessage() + ", .qmx");
  EXPECT_EQ(formats.sourceExtensions().back(), ".qmz");
  EXPECT_TRUE(holds(formats.outputTypes(), ".qmx") && holds(formats.outputTypes(), ".qmz"));
  EXPECT_EQ(formats.writtenTypes().back(), ".qmx");
  EXPECT_EQ(formats.wizardFormats().back(), ".QMX");
  EXPECT_EQ(formats.wizardSplitFormats().back(), ".QMX");
  EXPECT_TRUE(formats.isOutput(".QMZ"));
  EXPECT_TRUE(holds(formats.emailTextTypes(), ".qmx"));
  EXPECT_EQ(formats.pastedTextType("QMX: a;b"), ".qmx");
  // Pasted text that no format claims falls back to ".csv".
  EXPECT_EQ(formats.pastedTextType("a;b"), ".csv");
  EXPECT_EQ(formats.dialogFilterText(), TFormatCatalogue::standard().dialogFilterText() + "|Quillmar|*.qmx;*.qmz");

  // The merge refusal sends it to the structured conversion with the others.
  const qm::TMergeChoice refused = qm::TMergeRule(formats).choose({"/a/x.qmx", "/a/y.qmx"});
  EXPECT_EQ(refused.kind, qm::TMergeKind::none);
  EXPECT_NE(refused.message.find("Para fundir arquivos html, csv, json, xml, txt e qmx, use"), std::string::npos)
      << refused.message;
  EXPECT_EQ(refused.logLine, "Este tipo de arquivo (.qmx) não é suportado para esta operação");
}

}  // namespace
