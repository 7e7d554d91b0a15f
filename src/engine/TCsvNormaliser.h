#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/TLoadedText.h"
#include "engine/TNormalisedText.h"
#include "engine/TTextLayout.h"

namespace qm {

// Turns delimited text of any delimiter (tab, "," or ";", detected on the
// first line) into one table of the multi-table CSV text: fields trimmed,
// non-empty ones quoted with inner quotes doubled, line breaks inside values
// marked "/#13", short rows padded to the widest row.
class TCsvNormaliser {
 public:
  // `layout`, when given, is told where the header and records went.
  static std::string normalise(std::string_view aTexto, std::string_view aDelimiter, std::string_view nome,
                               TTextLayout* layout = nullptr);
  // The same for bytes not yet known to be UTF-8: they are checked just ahead
  // of the scan, while they are in the cache. Nothing when they are not UTF-8.
  static std::optional<std::string> normaliseUtf8(std::string_view aBytes, std::string_view aDelimiter,
                                                  std::string_view nome, TTextLayout* layout = nullptr);
  // A loaded source as its reader gives it, named `nome` (a time stamp when
  // empty): bytes not known to be UTF-8 that prove not to be are read as
  // Windows-1252.
  static TNormalisedText normaliseLoaded(TLoadedText texto, std::string_view nome);
  static char detectDelimiter(std::string_view aTexto, char fallback);

  // Texts at least this large are worth cutting in two for two cores.
  static constexpr std::size_t kHalvesMinimum = 32u << 20;
  // A large text normalised in two halves at once, on two cores: the first
  // half as normalise gives it, the second as a table of its own under the
  // same name and header. Merged, the two give exactly the text the whole
  // would. Nothing when that cannot be (no row break after the middle, rows
  // of other widths, bytes that are not UTF-8 when `checkUtf8`): the caller
  // then takes the text whole.
  static std::optional<std::vector<TNormalisedText>> normaliseInHalves(std::string_view aBytes,
                                                                       std::string_view aDelimiter,
                                                                       std::string_view nome, bool checkUtf8,
                                                                       std::size_t minimum = kHalvesMinimum);
  // Whether the text can be normalised a segment at a time, each segment
  // as the whole text would give it: it has a header row and more, every
  // row has the header's number of fields (no row is padded), and, when
  // `checkUtf8`, its bytes are UTF-8. A text of `minimum` bytes or more is
  // checked in two halves at once, on two cores, with the same answer.
  static bool segmentable(std::string_view aBytes, std::string_view aDelimiter, bool checkUtf8,
                          std::size_t minimum = kHalvesMinimum);
  // Offset just past the first row break at or after `from` that lies
  // outside quotes, as the parse would cut rows; npos when there is none.
  // `rowStart`: an offset at or before `from` known to start a row, from
  // which the quotes are counted.
  static std::size_t rowBreakAfter(std::string_view aTexto, std::size_t from, std::size_t rowStart = 0);

 private:
  friend class TSegmentedNormaliser;
  // What one pass reads and how it writes it.
  struct Part {
    std::string_view text;
    std::string_view delimiter;
    std::string_view nome;
    char delim = 0;               // the delimiter in the text; 0: detected on its first line
    std::string_view header = {};  // a header line (with its CR LF) to write before the rows, which are all records
  };
  struct Widths {
    std::size_t rows = 0;  // rows read, a header written for the part not counted
    std::size_t widest = 0;
    std::size_t narrowest = 0;
  };
  // `result`'s memory is written over, and its text replaced.
  static bool run(const Part& part, class TUtf8Check* check, std::string& result, TTextLayout* layout,
                  Widths* widths = nullptr);
  // The header row `line` as the pass over the whole text writes it, with
  // its CR LF; `width`, when given, gets its number of fields.
  static std::optional<std::string> headerLine(std::string_view line, std::string_view aDelimiter,
                                               std::string_view nome, char delim, bool checkUtf8,
                                               std::size_t* width = nullptr);
};

}  // namespace qm
