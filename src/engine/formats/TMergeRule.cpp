/*
 * Decides whether a list of files can be merged, and by which file merge. Every path must end in
 * the same non-empty extension, spelt exactly alike. The catalogue must then map the lower-cased
 * extension to a merge kind other than none. When the list is refused, the choice carries a window
 * message listing the supported types and a shorter line for the log.
 */
#include "engine/formats/TMergeRule.h"

#include "core/TIdiomaCaptions.h"
#include "core/TextUtils.h"
#include "engine/formats/TFormatCatalogue.h"

namespace qm {

namespace {

// "a, b e c": the last two joined by the translated conjunction.
std::string enumerated(const std::vector<std::string>& items) {
  // Zero or one item needs no conjunction, so the plain join covers both. For {"a","b","c"} the
  // result is join({"a","b"}), then the translated conjunction, then "c".
  if (items.size() < 2) return TFormatCatalogue::joined(items);
  std::vector<std::string> head(items.begin(), items.end() - 1);
  return TFormatCatalogue::joined(head) + t(" e ") + items.back();
}

// The type the source list shows for a file: its name from the last dot on.
std::string typeOf(const std::string& path) {
  // Only the last path component is searched, so a dot in a folder name is never taken.
  // "x.d/readme" gives "", and "a/b.PDF" gives ".PDF" with the dot and case kept.
  const std::string_view name = text::lastComponent(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

}  // namespace

TMergeChoice TMergeRule::choose(const std::vector<std::string>& paths) const {
  std::string shared;
  // An empty list starts as not alike and gets the same refusal as mixed types.
  bool alike = !paths.empty();
  for (std::size_t i = 0; i < paths.size() && alike; ++i) {
    const std::string type = typeOf(paths[i]);
    if (i == 0)
      shared = type;
    else
      alike = type == shared;
  }
  TMergeChoice choice;
  // Files that all lack an extension share the empty string, and are refused here as well.
  if (!alike || shared.empty()) {
    choice.message = t("Na fusão de arquivos, todos os arquivos precisam ser do mesmo tipo!");
    choice.logLine = choice.message;
    return choice;
  }
  // Lower-casing happens only after the spelling check. So "a.PDF" with "b.pdf" is refused, while
  // "a.PDF" with "b.PDF" finds the ".pdf" entry.
  const std::string type = text::lowerUtf8(shared);
  const TFormat* format = FFormats.find(type);
  if (format && format->merge != TMergeKind::none) {
    choice.kind = format->merge;
    return choice;
  }
  choice.message = t("São suportados arquivos ") + enumerated(FFormats.mergedTypes()) + t(". Para fundir arquivos ") +
                   enumerated(FFormats.structuredMergeNames()) +
                   t(", use a função CONVERTER, na opção de dados estruturados, pois para estes formatos já existe a "
                     "opção de fundir dados de uma forma ainda mais flexível");
  choice.logLine = t("Este tipo de arquivo (") + type + t(") não é suportado para esta operação");
  return choice;
}

// A kind not listed in the switch falls through to the empty view, just as none does.
std::string_view TMergeRule::mode(TMergeKind kind) {
  switch (kind) {
    case TMergeKind::pdf:
      return "fundir_pdf";
    case TMergeKind::workbook:
      return "fundir_excel";
    case TMergeKind::document:
      return "fundir_word";
    case TMergeKind::none:
      break;
  }
  return {};
}

}  // namespace qm
