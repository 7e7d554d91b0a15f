/*
 * Tests the caption translator, in four parts. A static codec turns a source text into a file key
 * and back. Lookup reads the captions file in a language folder and ignores case. SetIdioma
 * switches the language, and salvar writes the file. The free function qm::t goes through the
 * process-wide current translator. The last test scans the program's sources for literal texts
 * passed to t( or tn( and requires every key in each shipped captions file to be the encoded form
 * of one of them, so the files and the code stay in step.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "support/TestSupport.h"

namespace {

using qm::TIdiomaCaptions;

// One text and the key it must encode to; decoding that key must give the text back, so each pair
// checks the codec in both directions.
struct CodecCase {
  std::string texto;
  std::string key;
};

TEST(TIdiomaCaptionsCodec, EncodeMakesTheKeyAndDecodeUndoesIt) {
  // The marks used: CR LF becomes /#13, a tab /#9, '=' /#-, an apostrophe is doubled, and a single
  // blank at either edge becomes #__. The last case needs every mark at once.
  const std::vector<CodecCase> cases = {
      {"Fim do processamento", "Fim do processamento"},
      {"linha1\r\nlinha2", "linha1/#13linha2"},
      {"a\tb", "a/#9b"},
      {"a=b", "a/#-b"},
      {"it's", "it''s"},
      {" registros", "#__registros"},
      {"total ", "total#__"},
      {" x ", "#__x#__"},
      {"  x", "#__ x"},  // only one blank at each edge is encoded
      {"x  ", "x #__"},
      {"a  b", "a  b"},  // inner blanks stay
      {" a=b\tc\r\n'd' ", "#__a/#-b/#9c/#13''d''#__"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TIdiomaCaptions::encode(c.texto), c.key) << "[" << c.texto << "]";
    EXPECT_EQ(TIdiomaCaptions::decode(c.key), c.texto) << "[" << c.key << "]";
  }
}

// decode turns a mark back wherever it stands, even where encode never writes one: "#__a#__b#__"
// gives " a b ", but encoding " a b " keeps the inner blank, so these keys do not round-trip.
TEST(TIdiomaCaptionsCodec, DecodeTurnsEveryMarkBack) {
  EXPECT_EQ(TIdiomaCaptions::decode("#__a#__b#__"), " a b ");
  EXPECT_EQ(TIdiomaCaptions::decode("/#13/#13"), "\r\n\r\n");
  EXPECT_EQ(TIdiomaCaptions::decode("''''"), "''");
}

// Each test gets a fresh temporary folder holding an "en" captions file with a byte order mark and
// CR LF lines. The lines cover keys that differ only in case, marks on both sides of '=', an empty
// value, a line with no '=', a value holding '=' and an accented key.
class TIdiomaCaptionsLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string lines[] = {
        "Fim do processamento=End of processing",
        "Duplicado=first",
        "DUPLICADO=second",
        "#__registros=#__records",
        "Linha/#13dois=Line/#13two",
        "a/#-b=a equals b",
        "Vazio=",
        "Sem igual",
        "Chave=Valor/#-com=igual",
        "Mem\xC3\xB3ria liberada=Memory freed",
        "It''s=It''s fine",
    };
    std::string body = "\xEF\xBB\xBF";
    for (const auto& l : lines) body += l + "\r\n";
    qmtest::writeFile(root / "en" / "captions.txt", body);
  }
  qmtest::TempDir dir;
  // root is declared after dir, and members are built in declaration order, so dir already exists
  // when root calls dir.path().
  std::filesystem::path root = dir.path() / "lang";
};

struct LookupCase {
  std::string texto;
  std::string expected;
};

// The text is encoded before the lookup, so " registros" finds "#__registros" and plain
// "registros" finds nothing. Of the two keys that differ only in case, the earlier line wins
// ("first"). An unknown text, an empty value and a line without '=' all return the input
// unchanged.
TEST_F(TIdiomaCaptionsLookup, TranslatesFromTheLanguageFile) {
  TIdiomaCaptions c(root, "en");
  EXPECT_EQ(c.Idioma(), "en");
  EXPECT_EQ(c.LangFolder(), root / "en");
  const std::vector<LookupCase> cases = {
      {"Fim do processamento", "End of processing"},
      {"FIM DO PROCESSAMENTO", "End of processing"},
      {"fim do Processamento", "End of processing"},
      {"duplicado", "first"},
      {" registros", " records"},
      {"registros", "registros"},  // the key holds the blank mark
      {"Linha\r\ndois", "Line\r\ntwo"},
      {"a=b", "a equals b"},
      {"Vazio", "Vazio"},        // empty value: the source text
      {"Sem igual", "Sem igual"},  // no "=": no value
      {"Chave", "Valor=com=igual"},  // the key ends at the first "="
      {"It's", "It's fine"},
      {"Desconhecido", "Desconhecido"},
  };
  for (const auto& k : cases) EXPECT_EQ(c.t(k.texto), k.expected) << "[" << k.texto << "]";
}

TEST_F(TIdiomaCaptionsLookup, CaseIsIgnoredForAccentedLettersToo) {
  // Portuguese texts carry accented letters; their capitals are the same key.
  TIdiomaCaptions c(root, "en");
  EXPECT_EQ(c.t("Mem\xC3\xB3ria liberada"), "Memory freed");
  EXPECT_EQ(c.t("MEM\xC3\x93RIA LIBERADA"), "Memory freed");
}

// The constructor does not fail when a language has no folder, and it does not create one; lookups
// simply pass through.
TEST_F(TIdiomaCaptionsLookup, MissingFileLeavesEveryTextAloneAndCreatesNothing) {
  TIdiomaCaptions c(root, "es");
  EXPECT_EQ(c.t("Fim do processamento"), "Fim do processamento");
  EXPECT_FALSE(std::filesystem::exists(root / "es"));
}

// Each SetIdioma reloads from the new folder: pt-br has no file, so texts pass through, and
// switching back to en brings its values back.
TEST_F(TIdiomaCaptionsLookup, SetIdiomaReloads) {
  TIdiomaCaptions c(root, "en");
  c.SetIdioma("pt-br");
  EXPECT_EQ(c.t("Fim do processamento"), "Fim do processamento");
  c.SetIdioma("en");
  EXPECT_EQ(c.t("Fim do processamento"), "End of processing");
}

// The current translator is process-wide: restore it whatever happens.
struct CurrentTranslator {
  // Setting the translator in the constructor and clearing it in the destructor means an assertion
  // that leaves the test early still leaves no pointer to the destroyed local translator.
  explicit CurrentTranslator(const TIdiomaCaptions* c) { TIdiomaCaptions::setCurrent(c); }
  ~CurrentTranslator() { TIdiomaCaptions::setCurrent(nullptr); }
};

// A run on another thread translates its messages while the user switches the
// language: each text comes back in the one language or the other, whole.
TEST_F(TIdiomaCaptionsLookup, AWorkerTranslatesWhileTheLanguageIsSwitched) {
  // Many lines before the one looked up, so that a switch takes a while.
  std::string en = "\xEF\xBB\xBF", es = en;
  // Both files share 400 filler keys but give them different values, which makes each reload long
  // enough to overlap the worker's lookups.
  for (int i = 0; i < 400; ++i) {
    en += "Texto " + std::to_string(i) + "=Text " + std::to_string(i) + "\r\n";
    es += "Texto " + std::to_string(i) + "=Texto ES " + std::to_string(i) + "\r\n";
  }
  qmtest::writeFile(root / "en" / "captions.txt", en + "Fim do processamento=End of processing\r\n");
  qmtest::writeFile(root / "es" / "captions.txt", es + "Fim do processamento=Fin del procesamiento\r\n");
  TIdiomaCaptions c(root, "en");
  CurrentTranslator guard(&c);

  std::atomic<bool> done{false};
  // translated counts answers in either language; other counts anything else, such as the
  // untranslated source text.
  std::atomic<int> other{0}, translated{0};
  // The switching loop waits until the worker has started, so that the switches really run
  // alongside its lookups.
  std::latch started(1);
  std::thread worker([&] {
    started.count_down();
    while (!done.load()) {
      const std::string s = qm::t("Fim do processamento");
      if (s == "End of processing" || s == "Fin del procesamiento") ++translated;
      else ++other;
    }
  });
  started.wait();
  // The last pass has i = 299, which is odd, so the final language is en; the checks after join
  // rely on this.
  for (int i = 0; i < 300; ++i) c.SetIdioma(i % 2 ? "en" : "es");
  done = true;
  worker.join();
  // No answer may be a mix or the source text; translated > 0 shows the worker actually ran during
  // the switches.
  EXPECT_EQ(other.load(), 0);
  EXPECT_GT(translated.load(), 0);
  EXPECT_EQ(c.Idioma(), "en");
  EXPECT_EQ(c.t("Fim do processamento"), "End of processing");
}

// A file with LF breaks and no byte order mark parses the same way, and accented keys and values
// match byte for byte.
TEST_F(TIdiomaCaptionsLookup, FileWithoutBomAndWithLfIsReadToo) {
  qmtest::writeFile(root / "es" / "captions.txt", "Sim=S\xC3\xAD\nN\xC3\xA3o=No\n");
  TIdiomaCaptions c(root, "es");
  EXPECT_EQ(c.t("Sim"), "S\xC3\xAD");
  EXPECT_EQ(c.t("N\xC3\xA3o"), "No");
}

// A code that climbs out with ".." or goes into a subfolder makes the constructor throw instead of
// loading anything.
TEST_F(TIdiomaCaptionsLookup, CodesThatLeaveTheLangFolderAreRefused) {
  for (const char* code : {"../en", "en/x"}) {
    EXPECT_THROW(TIdiomaCaptions(root, code), std::exception) << code;
  }
}

// For a language with no file, salvar creates the folder and writes only the byte order mark. The
// es file (LF breaks, no mark, no final break) is rewritten with the mark and a CR LF after every
// line, and a new instance reads it back.
TEST_F(TIdiomaCaptionsLookup, SalvarWritesBomAndCrLfLinesAndCreatesTheFolder) {
  TIdiomaCaptions none(root, "zh-cn");
  none.salvar();
  EXPECT_EQ(qmtest::readFile(root / "zh-cn" / "captions.txt"), "\xEF\xBB\xBF");

  qmtest::writeFile(root / "es" / "captions.txt", "Sim=Si\nNao=No");
  TIdiomaCaptions es(root, "es");
  es.salvar();
  EXPECT_EQ(qmtest::readFile(root / "es" / "captions.txt"), "\xEF\xBB\xBFSim=Si\r\nNao=No\r\n");
  TIdiomaCaptions again(root, "es");
  EXPECT_EQ(again.t("Nao"), "No");
}

TEST_F(TIdiomaCaptionsLookup, FixedMessagesPassThroughTheCurrentTranslator) {
  // With no current translator, qm::t returns its input.
  EXPECT_EQ(qm::t("Fim do processamento"), "Fim do processamento");
  qmtest::writeFile(root / "en" / "captions.txt", "Erro ao acessar o painel de Log=Cannot reach the log panel\r\n");
  TIdiomaCaptions c(root, "en");
  CurrentTranslator guard(&c);
  // An unbound TMemoLog throws its fixed message through qm::t, so with en current the exception
  // carries the English value; the uppercase lookup shows case is ignored here too.
  EXPECT_EQ(qm::t("ERRO AO ACESSAR O PAINEL DE LOG"), "Cannot reach the log panel");
  qm::TMemoLog unbound;
  try {
    unbound.LogAdd(qm::lcErro, "x");
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Cannot reach the log panel");
  }
}

// Every text the program passes to the translator, as written in the sources:
// a string literal (or adjacent literals) straight inside t(…), or inside
// tn(…) for a text kept to be translated where it is shown.
std::set<std::string> textsAskedFor() {
  // A set, so a text asked for in several places counts once.
  std::set<std::string> asked;
  // Only .cpp and .h files under src are read, each in full and in binary mode so CR bytes stay as
  // they are.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(QM_SOURCE_DIR) / "src")) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "t(\"" also matches inside "tn(\""; that match is then preceded by 'n', and the check below
    // skips it.
    for (const std::string opener : {"t(\"", "tn(\""}) {
      for (std::size_t at = code.find(opener); at != std::string::npos; at = code.find(opener, at + 1)) {
        // A letter, digit or underscore before the match makes it the tail of another name, not a
        // call to t or tn.
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_')) continue;
        std::string literal;
        std::size_t i = at + opener.size();
        for (;;) {
          for (; i < code.size() && code[i] != '"'; ++i) {
            if (code[i] == '\\' && i + 1 < code.size()) {
              ++i;
              // Only \n, \r and \t become control characters. Any other escaped character is kept
              // as itself, so an escaped quote does not end the literal.
              literal += code[i] == 'n' ? '\n' : code[i] == 'r' ? '\r' : code[i] == 't' ? '\t' : code[i];
            } else {
              literal += code[i];
            }
          }
          // A literal that goes on in another one after blanks.
          std::size_t next = i + 1;
          while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next]))) ++next;
          // Adjacent literals join into one text, as the compiler joins them: "a" "b" gives "ab".
          if (next < code.size() && code[next] == '"') {
            i = next + 1;
            continue;
          }
          // The text is kept only when the literal is the whole argument, so t("a" + x) is not
          // collected. It is stored encoded, in the same form as the file keys.
          if (next < code.size() && code[next] == ')') asked.insert(TIdiomaCaptions::encode(literal));
          break;
        }
      }
    }
  }
  return asked;
}

// For every line of each shipped captions file: the key must already be in encoded form (decoding
// then encoding gives it back), and some literal in the sources must ask for exactly that key. A
// stray key, or one whose text changed in the code, fails.
TEST(ShippedCaptions, EveryKeyIsAnEncodedTextTheProgramAsksFor) {
  const std::set<std::string> asked = textsAskedFor();
  // Stops here if the scan found nothing, since every key below would otherwise fail for that
  // reason alone.
  ASSERT_FALSE(asked.empty());
  int files = 0;
  for (const auto& dir : std::filesystem::directory_iterator(std::filesystem::path(QM_SOURCE_DIR) / "lang")) {
    const auto file = dir.path() / "captions.txt";
    if (!std::filesystem::exists(file)) continue;
    ++files;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      // Only the first line may carry the three-byte order mark, and it is not part of the key.
      if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      // getline splits at LF, so a CR LF file leaves a trailing CR to drop; empty lines are
      // skipped.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      const std::size_t eq = line.find('=');
      // The loader ignores a line without '=', but a shipped file must not contain one.
      ASSERT_NE(eq, std::string::npos) << file << ":" << number;
      const std::string key = line.substr(0, eq);
      SCOPED_TRACE(file.string() + ":" + std::to_string(number) + " " + key);
      EXPECT_EQ(TIdiomaCaptions::encode(TIdiomaCaptions::decode(key)), key) << "not in the encoded form";
      EXPECT_TRUE(asked.count(key)) << "no t(\"…\") in the sources asks for this text";
    }
  }
  // Keeps a lang folder with no captions files from passing silently.
  EXPECT_GT(files, 0);
}

}  // namespace
