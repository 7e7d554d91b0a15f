#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/TFileText.h"
#include "core/TextUtils.h"
#include "core/TTestSeam.h"
#include "support/TestSupport.h"

namespace {

using qm::TFileText;
using qm::TTextEncoding;

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

struct DetectCase {
  const char* what;
  std::string data;
  TTextEncoding enc;
};

TEST(TFileTextDetect, FirstMatchingRuleWins) {
  const std::vector<DetectCase> cases = {
      {"empty data passes the UTF-8 check", "", TTextEncoding::Utf8},
      {"UTF-8 BOM", "\xEF\xBB\xBF" "abc", TTextEncoding::Utf8Bom},
      {"UTF-8 BOM alone", "\xEF\xBB\xBF", TTextEncoding::Utf8Bom},
      {"FF FE", bytes({0xFF, 0xFE, 'a', 0}), TTextEncoding::Utf16LE},
      {"FF FE alone", bytes({0xFF, 0xFE}), TTextEncoding::Utf16LE},
      {"FE FF", bytes({0xFE, 0xFF, 0, 'a'}), TTextEncoding::Utf16BE},
      {"valid UTF-8 without BOM", "caf\xC3\xA9", TTextEncoding::Utf8},
      {"4-byte sequence", "\xF0\x9F\x98\x80", TTextEncoding::Utf8},
      {"a longer form than needed is no UTF-8", "\xC0\x80", TTextEncoding::Windows1252},
      {"a three-byte longer form is no UTF-8", "\xE0\x80\xAF", TTextEncoding::Windows1252},
      {"a surrogate code point is no UTF-8", "\xED\xA0\x80", TTextEncoding::Windows1252},
      {"a code point above U+10FFFF is no UTF-8", "\xF4\x90\x80\x80", TTextEncoding::Windows1252},
      {"the highest code point is UTF-8", "\xF4\x8F\xBF\xBF", TTextEncoding::Utf8},
      {"lone E9", "caf\xE9", TTextEncoding::Windows1252},
      {"lone E9 after a long ASCII run", "abcdefghijklmnopqrstuvw\xE9", TTextEncoding::Windows1252},
      {"sequence cut by the end of data", "abcdefgh\xC3", TTextEncoding::Windows1252},
      {"first two bytes of a BOM only", "\xEF\xBB", TTextEncoding::Windows1252},
      {"continuation byte in lead position", "a\x80z", TTextEncoding::Windows1252},
      {"F8 lead byte", "\xF8\x80\x80\x80\x80", TTextEncoding::Windows1252},
      {"lead byte followed by a non-continuation", "\xC3(", TTextEncoding::Windows1252},
      {"E9 after FF FE is still UTF-16", bytes({0xFF, 0xFE, 0xE9, 0}), TTextEncoding::Utf16LE},
  };
  for (const auto& c : cases) EXPECT_EQ(TFileText::DetectEncoding(c.data), c.enc) << c.what;
}

struct LoadCase {
  const char* what;
  std::string fileBytes;
  std::string text;  // UTF-8
};

class TFileTextLoad : public ::testing::Test {
 protected:
  qmtest::TempDir dir;
};

TEST_F(TFileTextLoad, ConvertsEveryEncodingToUtf8AndDropsTheMatchingBom) {
  const std::vector<LoadCase> cases = {
      {"empty file", "", ""},
      {"plain UTF-8", "a\xC3\xA9\r\nb", "a\xC3\xA9\r\nb"},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" "x;y", "x;y"},
      // "A", U+1F600 as a surrogate pair, "é", LF
      {"UTF-16 LE", bytes({0xFF, 0xFE, 'A', 0, 0x3D, 0xD8, 0x00, 0xDE, 0xE9, 0, '\n', 0}),
       "A\xF0\x9F\x98\x80\xC3\xA9\n"},
      {"UTF-16 BE", bytes({0xFE, 0xFF, 0, 'A', 0xD8, 0x3D, 0xDE, 0x00, 0, 0xE9, 0, '\n'}),
       "A\xF0\x9F\x98\x80\xC3\xA9\n"},
      {"Windows-1252 upper half", bytes({0x80, ' ', 0x9F, ' ', 0xE9, ' ', 0x93, 'q', 0x94}),
       "\xE2\x82\xAC \xC5\xB8 \xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
      {"blanks and breaks at both ends", "\r\n \t x y \r\n\n", "\r\n \t x y \r\n\n"},
      {"only blanks", " \r\n ", " \r\n "},
      // Letters that pair up like UTF-8 lead and continuation bytes but
      // spell a longer form than needed or a surrogate: "À¯" and "í €".
      {"Windows-1252 pairs shaped like UTF-8", bytes({0xC0, 0xAF, ' ', 0xED, 0xA0, 0x80}),
       "\xC3\x80\xC2\xAF \xC3\xAD\xC2\xA0\xE2\x82\xAC"},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto p = dir / ("f" + std::to_string(n++) + ".txt");
    qmtest::writeFile(p, c.fileBytes);
    EXPECT_EQ(TFileText(p).LoadContent(), c.text) << c.what;
    // Both loaders must give the same text.
    EXPECT_EQ(TFileText(p).Load().view(), c.text) << c.what;
    EXPECT_EQ(TFileText(p).LoadTrimmed(), qm::text::trim(c.text)) << c.what;
  }
}

TEST_F(TFileTextLoad, LoadedTextSurvivesAMove) {
  // Short texts live inside the string object, and a byte-order mark is
  // left out by an offset: both must come through moves whole.
  struct Case {
    const char* what;
    std::string fileBytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"short UTF-8", "abc", "abc"},
      {"short Windows-1252", "a\xE9", "a\xC3\xA9"},
      {"short with a byte-order mark", "\xEF\xBB\xBF" "x;y", "x;y"},
      {"long with a byte-order mark", "\xEF\xBB\xBF" + std::string(5000, 'z'), std::string(5000, 'z')},
      {"a byte-order mark alone", "\xEF\xBB\xBF", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto p = dir / ("m" + std::to_string(n++) + ".txt");
    qmtest::writeFile(p, c.fileBytes);
    qm::TLoadedText a = TFileText(p).Load();
    qm::TLoadedText moved(std::move(a));
    EXPECT_EQ(moved.view(), c.text) << c.what;
    EXPECT_EQ(a.view(), "") << c.what;  // moved from: empty, not a view of freed bytes
    a = TFileText(p).Load();  // assigned over a moved-from text
    moved = std::move(a);        // and over one that holds a text
    EXPECT_EQ(moved.view(), c.text) << c.what;
  }
}

// What a load threw, or "" when it did not.
std::string errorOf(const std::function<void()>& load) {
  try {
    load();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Whatever is not a regular file once links are followed is refused by
// name before it is read: a pipe would wait for a writer, a device such as
// /dev/zero never ends, a folder has no text.
TEST_F(TFileTextLoad, OnlyRegularFilesAreRead) {
  namespace fs = std::filesystem;
  const fs::path fifo = dir / "fila.csv", folder = dir / "pasta.csv", regular = dir / "comum.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder);
  qmtest::writeFile(regular, "a;b\r\n1;2\r\n");
  fs::create_symlink("/dev/zero", dir / "zero.csv");
  fs::create_symlink(fifo, dir / "para-fila.csv");
  fs::create_directory_symlink(folder, dir / "para-pasta.csv");
  fs::create_symlink(regular, dir / "para-comum.csv");
  for (const char* name : {"fila.csv", "pasta.csv", "zero.csv", "para-fila.csv", "para-pasta.csv"}) {
    const fs::path p = dir / name;
    const std::string want = "O arquivo " + p.string() + " não é um arquivo comum";
    EXPECT_EQ(errorOf([&] { TFileText(p).Load(false); }), want) << name;
    EXPECT_EQ(errorOf([&] { TFileText(p).Load(); }), want) << name;
    EXPECT_EQ(errorOf([&] { TFileText(p).LoadContent(); }), want) << name;
  }
  EXPECT_EQ(TFileText(dir / "para-comum.csv").Load().view(), "a;b\r\n1;2\r\n");
}

// The change a test makes to a file once the loader has opened it.
void (*gChange)(const std::filesystem::path&) = nullptr;

struct ChangeOnOpen {
  explicit ChangeOnOpen(void (*change)(const std::filesystem::path&)) {
    gChange = change;
  }
  qm::TSeamSwitch<qm::TTestSeam::TFileOpened> FHook{qm::gTestSeam.fileOpened,
                                                    [](const std::filesystem::path& p) { gChange(p); }};
};

void cutShort(const std::filesystem::path& p) { ASSERT_EQ(::truncate(p.c_str(), 10), 0); }
void cutToNothing(const std::filesystem::path& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }
void grow(const std::filesystem::path& p) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "mais;linhas\r\n", 13), 13);
  ::close(fd);
}
// Other bytes of the same length, written in place. The modification time
// is set apart on purpose: a rewrite within the clock tick of the last one
// leaves it as it was, and cannot be told from no change at all.
void rewriteInPlace(const std::filesystem::path& p) {
  const int fd = ::open(p.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "XXXX", 4, 0), 4);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += 10;
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
}

// A file cut short, grown or written over between the loader's look at its
// size and the end of its read: refused by name, never read in part.
TEST_F(TFileTextLoad, AFileThatChangesWhileItIsReadIsRefused) {
  struct Case {
    const char* what;
    void (*change)(const std::filesystem::path&);
  };
  const std::vector<Case> cases = {
      {"cut short", cutShort},
      {"cut to nothing", cutToNothing},
      {"grown", grow},
      {"written over in place", rewriteInPlace},
  };
  std::string rows = "Nome;Valor\r\n";
  for (int i = 0; i < 2000; ++i) rows += "\"Pessoa " + std::to_string(i) + "\";" + std::to_string(i) + "\r\n";
  const auto p = dir / "muda.csv";
  const std::string want = "O arquivo " + p.string() + " mudou durante a leitura";
  for (const auto& c : cases) {
    const ChangeOnOpen change(c.change);
    for (int loader = 0; loader < 3; ++loader) {
      qmtest::writeFile(p, rows);
      const std::string got = errorOf([&] {
        if (loader == 0) TFileText(p).Load(false);
        else if (loader == 1) TFileText(p).Load();
        else TFileText(p).LoadContent();
      });
      EXPECT_EQ(got, want) << c.what << ", loader " << loader;
    }
  }
  // Untouched, the same file reads whole.
  qmtest::writeFile(p, rows);
  EXPECT_EQ(TFileText(p).Load().view(), rows);
}

// Another process cutting a file short and writing it back over and over
// while it is loaded: each load gives the file as it was at some moment
// or refuses it, and never faults (as reading a map of it would).
TEST_F(TFileTextLoad, LoadsRaceAFileBeingCutShortAndWrittenBack) {
  std::string bytes(1u << 20, 'x');
  for (std::size_t i = 0; i < bytes.size(); i += 64) bytes[i] = '\n';
  const auto p = dir / "corrida.csv";
  qmtest::writeFile(p, bytes);
  const std::size_t half = bytes.size() / 2;
  std::atomic<bool> done{false};
  std::thread cutter([&] {
    const int fd = ::open(p.c_str(), O_WRONLY);
    if (fd < 0) return;
    while (!done.load()) {
      if (::ftruncate(fd, static_cast<off_t>(half)) != 0) break;
      if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) break;
    }
    ::close(fd);
  });
  const std::string changed = "O arquivo " + p.string() + " mudou durante a leitura";
  for (int round = 0; round < 200; ++round) {
    try {
      const qm::TLoadedText t = TFileText(p).Load(false);
      // A write back may be caught half-way: any length from half to whole.
      EXPECT_GE(t.view().size(), half);
      EXPECT_TRUE(t.view() == std::string_view(bytes).substr(0, t.view().size()));
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), changed);
    }
  }
  done = true;
  cutter.join();
}

TEST_F(TFileTextLoad, MissingFileRaises) {
  EXPECT_THROW(TFileText(dir / "none.csv").LoadContent(), std::exception);
  EXPECT_THROW(TFileText(dir / "none.csv").Load(), std::exception);
}

}  // namespace

namespace {

TEST(TFileTextDetect, NonAsciiBytesAreJudgedAtEveryOffset) {
  // Whatever the position of the first byte above 7Fh relative to the fast ASCII scan.
  for (std::size_t off = 0; off < 40; ++off) {
    const std::string pre(off, 'a');
    const std::string post = "bbbbbbbbbbbbbbbbbbbb";
    EXPECT_TRUE(TFileText::IsValidUtf8(pre + "\xC3\xA9" + post)) << off;
    EXPECT_TRUE(TFileText::IsValidUtf8(pre + "\xE2\x82\xAC" + post)) << off;
    EXPECT_TRUE(TFileText::IsValidUtf8(pre + "\xF0\x9F\x98\x80")) << off;
    EXPECT_FALSE(TFileText::IsValidUtf8(pre + "\xE9" + post)) << off;
    EXPECT_FALSE(TFileText::IsValidUtf8(pre + "\xC3")) << off;
    EXPECT_FALSE(TFileText::IsValidUtf8(pre + "\xE2\x82" + post)) << off;
    EXPECT_FALSE(TFileText::IsValidUtf8(pre + "\xC3\xA9" + post + "\x80" + post)) << off;
    EXPECT_FALSE(TFileText::IsValidUtf8(pre + "\xFF" + post)) << off;
  }
}

}  // namespace
