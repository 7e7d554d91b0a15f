// "Exibir como texto": which reader serves which source.
#include <gtest/gtest.h>

#include "engine/TConvert.h"
#include "runs/TViewAsText.h"
#include "support/PdfMaker.h"
#include "support/TestSupport.h"

namespace {

const char* kUnsupported =
    "O arquivo selecionado não é de um tipo suportado. Preste atenção na extensão do arquivo. Precisa ser .docx, "
    ".xlsx, .pdf, .csv, .txt, .html, .json, .xml";

class ViewAsText : public ::testing::Test {
 protected:
  std::string show(const std::filesystem::path& p) { return qm::TViewAsText(engine).texto(p.string()); }
  qmtest::TempDir dir;
  qm::TConvert engine;
};

TEST_F(ViewAsText, ACsvSourceIsOneTableNamedAfterTheMoment) {
  qmtest::writeFile(dir / "clientes.csv", "\n nome,cidade\r\nAna,\"Recife; PE\"\n\n");
  const std::string text = show(dir / "clientes.csv");
  // ##yyyy-mm-dd_hh-nn-ss
  ASSERT_GE(text.size(), 23u) << text;
  const std::string name = text.substr(2, 19);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char want = i == 10 ? '_' : (i == 4 || i == 7 || i == 13 || i == 16) ? '-' : '9';
    if (want == '9')
      EXPECT_TRUE(name[i] >= '0' && name[i] <= '9') << name;
    else
      EXPECT_EQ(name[i], want) << name;
  }
  EXPECT_EQ(text.substr(21), "\r\n\"nome\";\"cidade\"\r\n\"Ana\";\"Recife; PE\"\r\n##/\r\n");
}

TEST_F(ViewAsText, APdfSourceGivesItsTablesAndFreeText) {
  qmtest::writePdf(dir / "a.pdf", {{{72, 720, "Titulo"}, {72, 690, "x"}, {250, 690, "y"}}});
  const std::string text = show(dir / "a.pdf");
  EXPECT_EQ(text.rfind("Titulo\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("##table1\r\n\"x\";\"y\"\r\n##/\r\n"), std::string::npos) << text;
}

class Unsupported : public ViewAsText, public ::testing::WithParamInterface<const char*> {};

TEST_P(Unsupported, GivesTheMessageThatNamesTheTypes) {
  const auto p = dir / GetParam();
  if (std::string(GetParam()) != "missing.csv") qmtest::writeFile(p, "x");
  try {
    show(p);
    FAIL() << "shown";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), kUnsupported);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Unsupported, ::testing::Values("missing.csv", "arquivo.zip", "sem-extensao"));

}  // namespace
