#include "engine/writers/TWriterFactory.h"

#include <functional>

#include "core/TextUtils.h"
#include "engine/writers/TCsvWriter.h"
#include "engine/writers/TExcelWriter.h"
#include "engine/writers/TDocxWriter.h"
#include "engine/writers/THtmlWriter.h"
#include "engine/writers/TJsonWriter.h"
#include "engine/writers/TTxtWriter.h"
#include "engine/writers/TXmlWriter.h"

namespace qm {

namespace {

struct TEntry {
  std::vector<std::string> tipos;
  TWriterAbilities abilities;
  bool namesColumns;  // the first line of a table names the columns
  std::function<std::unique_ptr<TTableWriter>(TWriterContext)> make;
};

template <class W>
std::unique_ptr<TTableWriter> makeWriter(TWriterContext ctx) {
  return std::make_unique<W>(std::move(ctx));
}

const std::vector<TEntry>& entries() {
  static const std::vector<TEntry> table = {
      {{".csv"}, {true, false, true}, false, makeWriter<TCsvWriter>},
      {{".txt"}, {true, false, true}, false, makeWriter<TTxtWriter>},
      {{".htm", ".html"}, {true, false, true}, true, makeWriter<THtmlWriter>},
      {{".json"}, {true, false, true}, true, makeWriter<TJsonWriter>},
      {{".xml"}, {true, false, true}, true, makeWriter<TXmlWriter>},
      {{".xlsx", ".xls"}, {true, true, true}, true, makeWriter<TExcelWriter>},
      {{".docx", ".doc"}, {true, true, true}, true, makeWriter<TDocxWriter>},
  };
  return table;
}

const TEntry* entryOf(std::string_view tipo) {
  const std::string t = text::lowerUtf8(tipo);
  for (const TEntry& e : entries())
    for (const std::string& k : e.tipos)
      if (k == t) return &e;
  return nullptr;
}

}  // namespace

const std::vector<std::string>& TWriterFactory::knownTypes() {
  // The formats the wizard offers and the ones a save dispatches on; a
  // known type without a writer is refused by the run, in its log.
  static const std::vector<std::string> tipos = {".xlsx", ".xls", ".csv", ".html", ".htm", ".pdf",
                                                 ".docx", ".doc",  ".txt", ".json", ".xml"};
  return tipos;
}

bool TWriterFactory::known(std::string_view tipo) {
  const std::string t = text::lowerUtf8(tipo);
  for (const std::string& k : knownTypes())
    if (k == t) return true;
  return false;
}

bool TWriterFactory::writes(std::string_view tipo) { return entryOf(tipo) != nullptr; }

TWriterAbilities TWriterFactory::abilities(std::string_view tipo) {
  const TEntry* e = entryOf(tipo);
  return e ? e->abilities : TWriterAbilities{};
}

bool TWriterFactory::namesColumnsFromFirstLine(std::string_view tipo) {
  const TEntry* e = entryOf(tipo);
  return e && e->namesColumns;
}

std::unique_ptr<TTableWriter> TWriterFactory::make(std::string_view tipo, TWriterContext ctx) {
  const TEntry* e = entryOf(tipo);
  return e ? e->make(std::move(ctx)) : nullptr;
}

}  // namespace qm
