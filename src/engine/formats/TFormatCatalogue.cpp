/*
 * Builds the program's one catalogue of formats and answers every question the rest of the program
 * asks about formats. makeStandard() fills a TFormatCatalogue entry by entry through add(), which
 * refuses an extension that is not lower case with its dot or that an earlier entry holds;
 * standard() builds it once, on its first call. Lookups scan the entries in catalogue order. Each
 * list builder either keeps catalogue order or goes through ordered(), which stable-sorts pointers
 * by one TFormatPlaces field. The small free functions give the entries their text readings and
 * their tests for pasted text.
 */
#include "engine/formats/TFormatCatalogue.h"

#include <algorithm>
#include <stdexcept>

#include "core/TFileText.h"
#include "core/TIdiomaCaptions.h"
#include "core/TextUtils.h"
#include "engine/TConvert.h"
#include "engine/readers/TDelimitedTextReader.h"
#include "engine/formats/document/TDocReader.h"
#include "engine/formats/document/TDocxReader.h"
#include "engine/formats/workbook/TExcelSourceReader.h"
#include "engine/readers/THtmlReader.h"
#include "engine/readers/TJsonReader.h"
#include "engine/formats/pdf/TPdfReader.h"
#include "engine/readers/TXmlReader.h"
#include "engine/writers/TCsvWriter.h"
#include "engine/formats/document/TDocxWriter.h"
#include "engine/formats/workbook/TExcelWriter.h"
#include "engine/writers/THtmlWriter.h"
#include "engine/writers/TJsonWriter.h"
#include "engine/writers/TTxtWriter.h"
#include "engine/writers/TXmlWriter.h"

namespace qm {

// Its address also works as a marker: emailReadTypes() and emailTextTypes() sort formats by
// comparing email.read with this function, so a format read as plain text must point at this very
// function.
std::string readPlainText(TConvert&, const std::string& path) {
  return TFileText(path).LoadTrimmed();
}

namespace {

// Each instantiation is a plain function that fits TWriterMaker; the context is moved into the new
// writer.
template <class W>
std::unique_ptr<TTableWriter> makeWriter(TWriterContext ctx) {
  return std::make_unique<W>(std::move(ctx));
}

// How the view as text and the e-mail extraction read each family.
std::string viewHtml(TConvert& c, const std::string& f) { return c.HTMLGetText(c.openFileBrute(f)); }
std::string readExcel(TConvert& c, const std::string& f) { return c.ExcelGetText(f, 0); }
std::string readWord(TConvert& c, const std::string& f) { return c.WordGetText(f); }
std::string readPdf(TConvert& c, const std::string& f) { return c.PDFGetText(f, TPdfReader::kTempTxtFile); }
// Without a name the table is named after the moment, as the user sees it there.
std::string viewDelimited(TConvert& c, const std::string& f) { return c.CsvTextToCSV(c.openFileBrute(f), ";", ""); }
// The row/cell reading, not the record pattern a run uses.
std::string viewXml(TConvert& c, const std::string& f) { return c.XMLGetText(f); }
std::string viewJson(TConvert& c, const std::string& f) { return c.JSONGetText(f); }
// The e-mail extraction reads a page as UTF-8 text or by its byte-order mark, unlike a run.
std::string emailHtml(TConvert& c, const std::string& f) { return c.HTMLGetText(TFileText(f).LoadContent()); }

// How a pasted text shows its format: markup, a JSON value, delimiters; anything else is plain text.
bool pastedXml(std::string_view, std::string_view lowered) { return lowered.find("<?xml") != std::string_view::npos; }
// The search runs on the lower-cased text, so "<DIV" matches too. A tag found anywhere counts, and
// "<p" also matches any tag that begins with p, such as "<pre".
bool pastedHtml(std::string_view, std::string_view lowered) {
  for (std::string_view tag : {"<html", "<div", "<table", "<p"})
    if (lowered.find(tag) != std::string_view::npos) return true;
  return false;
}
// Only the first trimmed character is checked; nothing is parsed. The empty check is needed
// because front() on an empty view is undefined.
bool pastedJson(std::string_view trimmed, std::string_view) {
  return !trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '[');
}
// One tab, semicolon or comma anywhere is enough, e.g. "a,b". A text like "[1,2]" never gets here,
// because JSON (paste place 30) is tested before CSV (40).
bool pastedDelimited(std::string_view trimmed, std::string_view) {
  return trimmed.find_first_of("\t;,") != std::string_view::npos;
}
// Accepts everything. TXT holds the last paste place (50), so in the standard catalogue
// pastedTextType() returns ".txt" for any text that no earlier test claims.
bool pastedText(std::string_view, std::string_view) { return true; }

// Shared through textEmail by CSV, TXT, JSON, XML, TSV and the other text extensions.
const char* kTextNotice = "ABRINDO ARQUIVO TEXTO, CSV E OUTROS FORMATOS... (";
// Marked with tn here; refusal() passes each part through t() only when the message is built.
const char* kTryStructured = tn(". Tente usar a opção de conversão de dados estruturados");

// The Excel and delimited readers are each made once and shared by two entries (.xlsx/.xls,
// .csv/.txt). Every entry starts from f = {} so that no field carries over from the previous one.
// Because add() throws on a repeated extension, a mistake in this list shows up on the first call
// to standard().
TFormatCatalogue makeStandard() {
  const auto excel = std::make_shared<TExcelSourceReader>();
  const auto delimited = std::make_shared<TDelimitedTextReader>();
  const TEmailReading excelEmail{"ABRINDO ARQUIVO DO EXCEL... (", readExcel};
  const TEmailReading wordEmail{"ABRINDO ARQUIVO DO WORD... (", readWord};
  const TEmailReading textEmail{kTextNotice, readPlainText};
  // An empty import filter lets LibreOffice choose by the file's content. For ".docx", refusal()
  // gives t("O formato ") + ".docx" + t(" não é suportado. ...").
  const TWholeDocument excelWhole{TOfficeModule::calc, "", {".pdf", ".html", ".txt"}, tn("O formato "),
                                  tn(" não é suportado. Tente usar a opção de conversão de dados estruturados")};
  const TWholeDocument wordWhole{
      TOfficeModule::writer, "", {".pdf", ".html", ".docx", ".txt"}, tn("Não é possível converter de Word para "),
      kTryStructured};

  TFormatCatalogue c;
  // Catalogue order is the order the messages and the help name the sources in.
  TFormat f;

  f = {};
  f.extensions = {".docx"};
  f.name = "Word";
  f.offeredAs = ".docx";
  f.mime = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  f.reader = std::make_shared<TDocxReader>();
  f.viewAsText = readWord;
  f.email = wordEmail;
  f.writer = makeWriter<TDocxWriter>;
  f.namesColumns = true;
  f.writerExport = "MS Word 2007 XML";
  f.wholeDocument = wordWhole;
  f.merge = TMergeKind::document;
  // Places left out of the designated initializer stay kUnplaced, so .docx is never tested for a
  // paste and never named in the merge note.
  f.places = {.output = 50, .dialog = 61};
  c.add(f);

  // The binary Word format: read once LibreOffice has made a .docx of it;
  // written as a .docx under its name, as Word opens either.
  f = {};
  f.extensions = {".doc"};
  f.name = "Word";
  // Unnamed, .doc is left out of namedSources() and namedViewable(); the messages list .docx alone
  // for Word.
  f.named = false;
  f.mime = "application/msword";
  f.reader = std::make_shared<TDocReader>();
  f.viewAsText = readWord;
  f.email = wordEmail;
  f.writer = makeWriter<TDocxWriter>;
  f.namesColumns = true;
  f.writerExport = "MS Word 97";
  f.wholeDocument = wordWhole;
  f.readAs = ".docx";
  f.places = {.output = 51, .dialog = 60};
  c.add(f);

  f = {};
  f.extensions = {".xlsx"};
  f.name = "Excel";
  f.offeredAs = ".xlsx";
  f.mime = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  f.reader = excel;
  f.viewAsText = readExcel;
  f.email = excelEmail;
  f.writer = makeWriter<TExcelWriter>;
  f.namesColumns = true;
  f.calcExport = "Calc MS Excel 2007 XML";
  f.wholeDocument = excelWhole;
  f.merge = TMergeKind::workbook;
  f.places = {.output = 10, .dialog = 10};
  c.add(f);

  // Excel 97-2003 books: read by the same reader; written as .xlsx under their name.
  f = {};
  f.extensions = {".xls"};
  f.name = "Excel";
  f.named = false;
  f.mime = "application/vnd.ms-excel";
  f.reader = excel;
  f.viewAsText = readExcel;
  f.email = excelEmail;
  f.writer = makeWriter<TExcelWriter>;
  f.namesColumns = true;
  f.calcExport = "MS Excel 97";
  // Only .xlsx carries the workbook merge, so mergedTypes() names .xlsx and not .xls.
  f.wholeDocument = excelWhole;
  f.places = {.output = 11, .dialog = 11};
  c.add(f);

  f = {};
  f.extensions = {".pdf"};
  f.name = "PDF";
  // With offeredAs set but no writer, ".pdf" is in outputTypes() and wizardFormats() but not in
  // writtenTypes(), and writer(".pdf") returns null.
  f.offeredAs = ".PDF";
  f.mime = "application/pdf";
  f.reader = std::make_shared<TPdfReader>();
  f.viewAsText = readPdf;
  f.email = {"ABRINDO ARQUIVO PDF... (", readPdf};
  f.writerExport = "writer_pdf_Export";
  f.calcExport = "calc_pdf_Export";
  // Its text output comes from pdftotext, not from LibreOffice.
  f.wholeDocument = {TOfficeModule::writer, "writer_pdf_import", {".html", ".docx", ".txt"},
                     tn("Não é possível converter de PDF para "), kTryStructured};
  f.merge = TMergeKind::pdf;
  f.places = {.output = 40, .dialog = 30};
  c.add(f);

  f = {};
  f.extensions = {".csv"};
  f.name = "CSV";
  f.offeredAs = ".CSV";
  f.mime = "text/csv";
  f.reader = delimited;
  f.viewAsText = viewDelimited;
  f.email = textEmail;
  f.writer = makeWriter<TCsvWriter>;
  f.pastedAs = pastedDelimited;
  f.places = {.output = 20, .dialog = 80, .mergeNote = 20, .paste = 40};
  c.add(f);

  f = {};
  f.extensions = {".txt"};
  f.name = "TXT";
  f.offeredAs = ".TXT";
  f.mime = "text/plain";
  f.reader = delimited;
  f.viewAsText = viewDelimited;
  f.email = textEmail;
  f.writer = makeWriter<TTxtWriter>;
  // convertTo(TXT entry, calc) gives "txt:Text - txt - csv (StarCalc)"; for writer it gives
  // "txt:Text".
  f.writerExport = "Text";
  f.calcExport = "Text - txt - csv (StarCalc)";
  f.pastedAs = pastedText;
  f.places = {.output = 60, .dialog = 20, .mergeNote = 50, .paste = 50};
  c.add(f);

  f = {};
  // extension() is ".html", the one shown; findType(".HTM") still finds this entry, and the dialog
  // pattern is "*.html;*.htm".
  f.extensions = {".html", ".htm"};
  f.name = "HTML";
  f.offeredAs = ".HTML";
  f.mime = "text/html";
  f.reader = std::make_shared<THtmlReader>();
  f.viewAsText = viewHtml;
  f.email = {"ABRINDO ARQUIVO HTML... (", emailHtml};
  f.writer = makeWriter<THtmlWriter>;
  f.namesColumns = true;
  f.writerExport = "HTML (StarWriter)";
  f.calcExport = "HTML (StarCalc)";
  f.wholeDocument = {TOfficeModule::writer, "HTML (StarWriter)", {".pdf", ".docx", ".txt"},
                     tn("Não é possível converter de HTML para "), kTryStructured};
  f.pastedAs = pastedHtml;
  f.places = {.output = 30, .dialog = 70, .mergeNote = 10, .paste = 20};
  c.add(f);

  f = {};
  f.extensions = {".json"};
  f.name = "JSON";
  // The open dialog shows "Json" for this entry; every other list uses name.
  f.dialogName = "Json";
  f.offeredAs = ".JSon";
  f.mime = "application/json";
  f.reader = std::make_shared<TJsonReader>();
  f.viewAsText = viewJson;
  f.email = textEmail;
  f.writer = makeWriter<TJsonWriter>;
  f.namesColumns = true;
  f.pastedAs = pastedJson;
  f.places = {.output = 70, .dialog = 40, .mergeNote = 30, .paste = 30};
  c.add(f);

  // No LibreOffice filter takes any XML as a sheet: a whole-document
  // conversion of it needs the file turned into a workbook first.
  f = {};
  f.extensions = {".xml"};
  f.name = "XML";
  f.offeredAs = ".XML";
  f.mime = "application/xml";
  f.reader = std::make_shared<TXmlReader>();
  f.viewAsText = viewXml;
  f.email = textEmail;
  f.writer = makeWriter<TXmlWriter>;
  f.namesColumns = true;
  f.wholeDocument = {TOfficeModule::calc, "", {".pdf", ".html", ".txt", ".xlsx"},
                     tn("Não é possível converter de XML para "), tn(". Tente usar outro formato.")};
  f.pastedAs = pastedXml;
  f.places = {.output = 80, .dialog = 50, .mergeNote = 40, .paste = 10};
  c.add(f);

  // Offered by the open dialog and read by the e-mail extraction only.
  f = {};
  f.extensions = {".tsv"};
  f.name = "TSV";
  f.named = false;
  f.mime = "text/tab-separated-values";
  f.email = textEmail;
  // The TSV entry has no reader, so only this dialog place keeps it in dialogFilters(), as "TSV"
  // with "*.tsv".
  f.places = {.dialog = 90};
  c.add(f);

  // Texts of other kinds the e-mail extraction reads as they are.
  f = {};
  // No reader and no dialog place: these extensions appear only in emailTextTypes().
  f.extensions = {".sql", ".log", ".ini", ".cfg",  ".yaml", ".yml", ".toml", ".md",  ".rst", ".css", ".js",
                  ".php", ".py",  ".rb",  ".java", ".c",    ".cpp", ".h",    ".hpp", ".cs",  ".sh",  ".bat",
                  ".cmd", ".ps1", ".lua", ".r",    ".swift", ".pl", ".pm",   ".go",  ".dart", ".kt", ".kts",
                  ".rs",  ".pas", ".dpr", ".dfm",  ".lfm",  ".fpc", ".vb",   ".vbs"};
  f.name = "Texto";
  f.named = false;
  f.mime = "text/plain";
  f.email = textEmail;
  c.add(f);
  return c;
}

// ".csv" passes; ".CSV", "." and "csv" fail. Any letter that lowerUtf8 would change makes the
// check fail.
bool isLowerExtension(std::string_view e) {
  return e.size() >= 2 && e[0] == '.' && text::lowerUtf8(e) == e;
}

}  // namespace

// A function-local static is built once, on first use, and C++ makes that start-up thread-safe; if
// makeStandard() throws, the next call tries again.
const TFormatCatalogue& TFormatCatalogue::standard() {
  static const TFormatCatalogue catalogue = makeStandard();
  return catalogue;
}

// Every extension is checked before the push, so a refused format leaves the catalogue unchanged.
// The push may reallocate, which moves the entries that find() pointed to.
void TFormatCatalogue::add(TFormat format) {
  if (format.extensions.empty()) throw std::invalid_argument("a format needs an extension");
  for (const std::string& e : format.extensions) {
    if (!isLowerExtension(e)) throw std::invalid_argument("not a lower-case extension with its dot: " + e);
    if (find(e)) throw std::invalid_argument("extension held by another format: " + e);
  }
  FFormats.push_back(std::move(format));
}

// The comparison is exact, so the caller must pass lower case with the dot; findType() is the one
// that lower-cases.
const TFormat* TFormatCatalogue::find(std::string_view extension) const {
  for (const TFormat& f : FFormats)
    if (f.has(extension)) return &f;
  return nullptr;
}

const TFormat* TFormatCatalogue::findType(std::string_view type) const { return find(text::lowerUtf8(type)); }

const TSourceReader* TFormatCatalogue::reader(std::string_view extension) const {
  const TFormat* f = find(extension);
  return f ? f->reader.get() : nullptr;
}

// Returns null both for an unknown type and for a known one without a writer, such as ".PDF".
std::unique_ptr<TTableWriter> TFormatCatalogue::writer(std::string_view type, TWriterContext ctx) const {
  const TFormat* f = findType(type);
  return f && f->writer ? f->writer(std::move(ctx)) : nullptr;
}

namespace {
// .doc and .xls count through their writer even though the wizard does not offer them.
bool isOutputFormat(const TFormat& f) { return !f.offeredAs.empty() || f.writer; }
// With a reader or a dialog place the entry is shown; the entry of other texts has neither, so the
// dialog leaves it out.
bool inDialog(const TFormat& f) { return f.reader || f.places.dialog != TFormatPlaces::kUnplaced; }
}  // namespace

bool TFormatCatalogue::isOutput(std::string_view type) const {
  const TFormat* f = findType(type);
  return f && isOutputFormat(*f);
}

// The pointers stay valid until the next add(). A stable sort keeps equal places, such as all the
// kUnplaced ones, in catalogue order. By output place the order is .xlsx 10, .xls 11, .csv 20,
// .html 30, .pdf 40, .docx 50, .doc 51, .txt 60, .json 70, .xml 80.
std::vector<const TFormat*> TFormatCatalogue::ordered(int TFormatPlaces::* place) const {
  std::vector<const TFormat*> list;
  for (const TFormat& f : FFormats) list.push_back(&f);
  std::stable_sort(list.begin(), list.end(),
                   [&](const TFormat* a, const TFormat* b) { return a->places.*place < b->places.*place; });
  return list;
}

std::vector<std::string> TFormatCatalogue::sourceExtensions() const {
  std::vector<std::string> list;
  for (const TFormat& f : FFormats)
    if (f.reader) list.insert(list.end(), f.extensions.begin(), f.extensions.end());
  return list;
}

std::vector<std::string> TFormatCatalogue::namedSources() const {
  std::vector<std::string> list;
  for (const TFormat& f : FFormats)
    if (f.reader && f.named) list.push_back(f.extension());
  return list;
}

std::vector<std::string> TFormatCatalogue::namedViewable() const {
  std::vector<std::string> list;
  for (const TFormat& f : FFormats)
    if (f.viewAsText && f.named) list.push_back(f.extension());
  return list;
}

// Every extension of a format is listed, so the standard result is .xlsx, .xls, .csv, .html, .htm,
// .pdf, .docx, .doc, .txt, .json, .xml.
std::vector<std::string> TFormatCatalogue::outputTypes() const {
  std::vector<std::string> list;
  for (const TFormat* f : ordered(&TFormatPlaces::output))
    if (isOutputFormat(*f)) list.insert(list.end(), f->extensions.begin(), f->extensions.end());
  return list;
}

std::vector<std::string> TFormatCatalogue::writtenTypes() const {
  std::vector<std::string> list;
  for (const TFormat* f : ordered(&TFormatPlaces::output))
    if (f->writer) list.push_back(f->extension());
  return list;
}

// The items are spelled as offeredAs gives them, e.g. ".CSV", ".JSon".
std::vector<std::string> TFormatCatalogue::wizardFormats() const {
  std::vector<std::string> list;
  for (const TFormat* f : ordered(&TFormatPlaces::output))
    if (!f->offeredAs.empty()) list.push_back(f->offeredAs);
  return list;
}

std::vector<std::string> TFormatCatalogue::wizardSplitFormats() const { return wizardFormats(); }

std::string TFormatCatalogue::hint(const TFormat& format) { return format.name + " (" + format.extension() + ")"; }

// By dialog place the order is xlsx, xls, txt, pdf, json, xml, doc, docx, html, csv, tsv. Only
// neighbours are merged, which gives "Excel" {*.xlsx, *.xls} and "Word" {*.doc, *.docx}; two
// entries of one name need adjacent places to share a label.
std::vector<TDialogFilter> TFormatCatalogue::dialogFilters() const {
  std::vector<TDialogFilter> list;
  for (const TFormat* f : ordered(&TFormatPlaces::dialog)) {
    if (!inDialog(*f)) continue;
    const std::string& label = f->dialogName.empty() ? f->name : f->dialogName;
    // Formats of one name next to each other share a label: "Excel" for .xlsx and .xls.
    if (list.empty() || list.back().label != label) list.push_back({label, {}});
    for (const std::string& e : f->extensions) list.back().patterns.push_back("*" + e);
  }
  return list;
}

// Label and patterns alternate, each after a "|", with the patterns of one label joined by ";".
std::string TFormatCatalogue::dialogFilterText() const {
  std::string s = t("Todos") + "|*.*";
  for (const TDialogFilter& d : dialogFilters()) s += "|" + d.label + "|" + joined(d.patterns, ";");
  return s;
}

// In the standard catalogue this is .docx, .doc, .xlsx, .xls, .pdf, .html, .htm.
std::vector<std::string> TFormatCatalogue::emailReadTypes() const {
  std::vector<std::string> list;
  for (const TFormat& f : FFormats)
    if (f.email.read && f.email.read != readPlainText) list.insert(list.end(), f.extensions.begin(), f.extensions.end());
  return list;
}

std::vector<std::string> TFormatCatalogue::emailTextTypes() const {
  std::vector<std::string> list;
  for (const TFormat& f : FFormats)
    if (f.email.read == readPlainText) list.insert(list.end(), f.extensions.begin(), f.extensions.end());
  return list;
}

// The outer loop over kinds sets the order, so the result is ".pdf", ".xlsx", ".docx".
std::vector<std::string> TFormatCatalogue::mergedTypes() const {
  std::vector<std::string> list;
  for (TMergeKind k : {TMergeKind::pdf, TMergeKind::workbook, TMergeKind::document})
    for (const TFormat& f : FFormats)
      if (f.merge == k) list.push_back(f.extension());
  return list;
}

// By merge-note place this gives "html", "csv", "json", "xml", "txt": named formats that runs read
// and that no file merge joins.
std::vector<std::string> TFormatCatalogue::structuredMergeNames() const {
  std::vector<std::string> list;
  for (const TFormat* f : ordered(&TFormatPlaces::mergeNote))
    if (f->reader && f->named && f->merge == TMergeKind::none) list.push_back(f->extension().substr(1));
  return list;
}

// The tests see the trimmed text and its lower-case form. With "  {\"a\":1}", the XML and HTML
// tests fail, JSON's first character matches, and ".json" is returned.
std::string TFormatCatalogue::pastedTextType(std::string_view pasted) const {
  const std::string_view trimmed = text::trim(pasted);
  const std::string lowered = text::lowerUtf8(trimmed);
  for (const TFormat* f : ordered(&TFormatPlaces::paste))
    if (f->pastedAs && f->pastedAs(trimmed, lowered)) return f->extension();
  return {};
}

// In the standard catalogue the list is .docx, .xlsx, .pdf, .csv, .txt, .html, .json, .xml.
std::string TFormatCatalogue::unsupportedSourceMessage() const {
  return t("O arquivo selecionado não é de um tipo suportado. Extensões válidas: ") + joined(namedSources());
}

std::string TFormatCatalogue::unsupportedViewMessage() const {
  return t("O arquivo selecionado não é de um tipo suportado. Preste atenção na extensão do arquivo. Precisa ser ") +
         joined(namedViewable());
}

// The type is lower-cased before the search, so ".PDF" is accepted for a workbook's conversion,
// whose targets are lower case.
bool TFormatCatalogue::accepts(const TWholeDocument& conversion, std::string_view type) {
  const std::string lowered = text::lowerUtf8(type);
  return std::find(conversion.targets.begin(), conversion.targets.end(), lowered) != conversion.targets.end();
}

std::string TFormatCatalogue::refusal(const TWholeDocument& conversion, std::string_view type) {
  return t(conversion.refusalBefore) + std::string(type) + t(conversion.refusalAfter);
}

std::string TFormatCatalogue::convertTo(const TFormat& target, TOfficeModule module) {
  const std::string& filter = module == TOfficeModule::writer ? target.writerExport
                              : module == TOfficeModule::calc ? target.calcExport
                                                              : std::string();
  if (filter.empty()) return {};
  return target.extension().substr(1) + ":" + filter;
}

// The separator goes only between items; an empty list gives "".
std::string TFormatCatalogue::joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string s;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) s += separator;
    s += items[i];
  }
  return s;
}

}  // namespace qm
