#include "engine/formats/document/TDocxWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/TIdiomaCaptions.h"
#include "core/TextUtils.h"
#include "engine/MultiTableText.h"
#include "engine/TOutputNaming.h"
#include "engine/TOutputFile.h"
#include "engine/TRunStopped.h"
#include "engine/formats/document/TDocxPackage.h"

namespace qm {

namespace {

// The rows of the table being read, kept until its end tells how many
// columns it has: in memory while they are few, past that in a file without
// a name in the output folder, which no one else sees and which is gone
// when it is closed, whatever ends the run. So a table of any length takes
// the same memory.
class TRowSpool {
 public:
  explicit TRowSpool(std::filesystem::path dir) : FDir(std::move(dir)) {}
  ~TRowSpool() {
    if (FFd >= 0) ::close(FFd);
  }
  TRowSpool(const TRowSpool&) = delete;
  TRowSpool& operator=(const TRowSpool&) = delete;

  bool empty() const { return FCount == 0; }

  void add(std::string_view row) {
    const std::size_t n = row.size();
    ++FCount;
    if (FHeld.size() + sizeof n + n < kHeld) {
      FHeld.append(reinterpret_cast<const char*>(&n), sizeof n);
      FHeld.append(row);
      return;
    }
    // The rows held so far and this one go to the file, a long row straight
    // from where it stands.
    if (FFd < 0) open();
    FHeld.append(reinterpret_cast<const char*>(&n), sizeof n);
    writeAll(FHeld.data(), FHeld.size());
    FHeld.clear();
    writeAll(row.data(), n);
  }

  // Hands every row over in order; a row's view lasts until the next.
  template <class F>
  void each(F&& f) {
    if (FFd < 0) {
      std::string_view rest = FHeld;
      for (std::size_t k = 0; k < FCount; ++k) {
        std::size_t n;
        std::memcpy(&n, rest.data(), sizeof n);
        f(rest.substr(sizeof n, n));
        rest.remove_prefix(sizeof n + n);
      }
      return;
    }
    writeAll(FHeld.data(), FHeld.size());
    FHeld.clear();
    if (::lseek(FFd, 0, SEEK_SET) != 0) fail(errno);
    FIn.clear();
    FInAt = 0;
    for (std::size_t k = 0; k < FCount; ++k) {
      std::size_t n;
      readExact(reinterpret_cast<char*>(&n), sizeof n);
      FRow.resize(n);
      readExact(FRow.data(), n);
      f(std::string_view(FRow));
    }
    FRow = std::string();
  }

  void clear() {
    FHeld.clear();
    FCount = 0;
    if (FFd >= 0 && (::ftruncate(FFd, 0) != 0 || ::lseek(FFd, 0, SEEK_SET) != 0)) fail(errno);
  }

 private:
  static constexpr std::size_t kHeld = 8u << 20;  // rows kept in memory, and the file's write buffer
  static constexpr std::size_t kRead = 1u << 20;

  [[noreturn]] void fail(int err) const {
    throw std::runtime_error(t("Não foi possível gravar em ") + "\"" + FDir.string() + "\": " + std::strerror(err));
  }

  void open() {
    FFd = ::open(FDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (FFd >= 0) return;
    // A file system without nameless files: a named one, its name removed at once.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
      char name[64];
      std::snprintf(name, sizeof name, ".quillmar-%d-%u.rows", static_cast<int>(::getpid()), counter++);
      const std::filesystem::path p = FDir / name;
      FFd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (FFd >= 0) ::unlink(p.c_str());
      else if (errno != EEXIST) break;
    }
    if (FFd < 0)
      throw std::runtime_error(t("Não foi possível criar um arquivo em ") + "\"" + FDir.string() + "\": " +
                               std::strerror(errno));
  }

  void writeAll(const char* p, std::size_t n) {
    while (n > 0) {
      const ssize_t w = ::write(FFd, p, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        fail(errno);
      }
      p += w;
      n -= static_cast<std::size_t>(w);
    }
  }

  void readExact(char* to, std::size_t n) {
    while (n > 0) {
      if (FInAt == FIn.size()) {
        FIn.resize(kRead);
        ssize_t got;
        do got = ::read(FFd, FIn.data(), kRead);
        while (got < 0 && errno == EINTR);
        if (got < 0) fail(errno);
        if (got == 0) fail(EIO);  // shorter than what was written
        FIn.resize(static_cast<std::size_t>(got));
        FInAt = 0;
      }
      const std::size_t take = std::min(n, FIn.size() - FInAt);
      std::memcpy(to, FIn.data() + FInAt, take);
      FInAt += take;
      to += take;
      n -= take;
    }
  }

  std::filesystem::path FDir;
  std::string FHeld;  // each row as its length and its bytes
  std::size_t FCount = 0;
  int FFd = -1;
  std::string FIn, FRow;
  std::size_t FInAt = 0;
};

// The table scan of the Office writers, with Word's names: rows before the
// first marker form a table "Table1" (written only when no opening marker
// follows them), a table without a name is "Table", an opening marker drops
// the rows of a table left open, and a table open at the end is written.
class TWordTableScan {
 public:
  TWordTableScan(TDocxPackage& doc, const std::filesystem::path& dir, const std::atomic<bool>* stop)
      : FDoc(doc), FRows(dir), FStop(stop) {}

  void line(std::string_view raw) {
    const TClassifiedLine l = classifyLine(raw);
    switch (l.kind) {
      case TLineKind::Close:
        if (!FRows.empty()) emit(FNome.empty() ? "Table" : FNome);
        drop();
        FNome.clear();
        FAberta = false;
        break;
      case TLineKind::Open:
        drop();
        FNome.assign(l.name);
        FAberta = true;
        break;
      case TLineKind::Row:
        if (!FAberta && !FImplicita) {
          FAberta = FImplicita = true;
          FNome = "Table1";
        }
        if (FAberta) {
          // Rows are cut at each ";" outside quotes, as every table writer
          // cuts them, into as many columns as the widest row has fields.
          FColunas = std::max(FColunas, FSplitter.split(l.text).size());
          FRows.add(l.text);
        }
        break;
    }
  }

  void finish() {
    if (FAberta && !FRows.empty()) emit(FNome.empty() ? "Table" : FNome);
    drop();
  }

 private:
  void drop() {
    FRows.clear();
    FColunas = 1;
  }

  void emit(const std::string& nome) {
    FDoc.addParagraph(nome);
    FDoc.beginTable(FColunas);
    FRows.each([&](std::string_view row) {
      if (FStop && FStop->load(std::memory_order_relaxed)) throw TRunStopped();
      FDoc.addRow(FSplitter.split(row));
    });
    FDoc.endTable();
  }

  TDocxPackage& FDoc;
  TRowSpool FRows;
  const std::atomic<bool>* FStop;
  TQuoteAwareSplitter FSplitter;
  std::size_t FColunas = 1;
  std::string FNome;
  bool FAberta = false;
  bool FImplicita = false;
};

}  // namespace

std::vector<std::filesystem::path> TDocxWriter::write(TTextSource& aTexto, const std::string& aFilename) {
  const std::filesystem::path dir = TOutputNaming::directoryOf(aFilename);
  const std::filesystem::path pedido(aFilename);
  // The document is written into its output file as it is made, and lands with it.
  auto file = std::make_unique<TOutputFile>(dir);
  file->describeAs(aFilename);
  std::vector<std::filesystem::path> list;
  {
    TDocxPackage doc([out = file.get()](std::string_view bytes) { out->write(bytes); }, aFilename);
    TWordTableScan scan(doc, dir, FCtx.stop);
    std::string_view piece;
    while (aTexto.next(piece)) {
      text::TLineReader reader(piece);
      std::string_view line;
      while (reader.next(line)) {
        if (FCtx.stop && FCtx.stop->load()) throw TRunStopped();
        scan.line(line);
      }
    }
    scan.finish();
    if (FCtx.stop && FCtx.stop->load()) throw TRunStopped();
    doc.close();
  }
  // The path asked for; taken meanwhile, the next free one of the family the
  // save chose it from: the name, a blank and (n).
  const std::string base = TOutputNaming::baseNameOf(aFilename);
  const std::string ext = pedido.extension().string();
  deliver(std::move(file),
          [&] {
            std::filesystem::path p = dir / pedido.filename();
            for (int n = 1; TOutputNaming::exists(p); ++n) p = dir / (base + " (" + std::to_string(n) + ")" + ext);
            return p;
          },
          list);
  return list;
}

}  // namespace qm
