#include "engine/formats/oldworkbook/TXlsReader.h"

#include <freexl.h>

#include <stdexcept>

namespace qm {

namespace {

const char* reasonOf(int rc) {
  switch (rc) {
    case FREEXL_FILE_NOT_FOUND: return "the file cannot be opened";
    case FREEXL_INSUFFICIENT_MEMORY: return "the file declares more cells than can be held";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE: return "the file is not an Excel 97-2003 workbook";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "the file holds no workbook stream";
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX: return "the sheet does not exist";
    case FREEXL_UNSUPPORTED_CHARSET: return "the workbook's character set is not supported";
    case FREEXL_INVALID_CHARACTER: return "the workbook holds text that is not valid in its character set";
    case FREEXL_CRAFTED_FILE: return "the file is damaged";
    default: return "the file is damaged or is not an Excel 97-2003 workbook";
  }
}

}  // namespace

std::string TXlsReader::fail(std::string_view reason) const {
  return "\"" + FPath.string() + "\": " + std::string(reason);
}

TXlsReader::TXlsReader(const std::filesystem::path& path) : FPath(path) {
  const int rc = freexl_open(path.c_str(), &FHandle);
  if (rc != FREEXL_OK) {
    if (FHandle) freexl_close(FHandle);
    FHandle = nullptr;
    throw std::runtime_error(fail(reasonOf(rc)) + " (" + std::to_string(rc) + ")");
  }
  unsigned int version = 0, password = 0, sheets = 0;
  freexl_get_info(FHandle, FREEXL_BIFF_VERSION, &version);
  freexl_get_info(FHandle, FREEXL_BIFF_PASSWORD, &password);
  freexl_get_info(FHandle, FREEXL_BIFF_SHEET_COUNT, &sheets);
  // libfreexl opens some files it cannot read (encrypted ones, some Excel 5
  // files) as workbooks of no version: they are refused, not read as empty.
  if (password == FREEXL_BIFF_OBFUSCATED || version == 0) {
    freexl_close(FHandle);
    FHandle = nullptr;
    throw std::runtime_error(fail(password == FREEXL_BIFF_OBFUSCATED
                                      ? "the workbook is protected by a password"
                                      : "the workbook is encrypted, or in a form that cannot be read"));
  }
  FSheets = sheets;
  try {
    FFormulas.emplace(path);
  } catch (...) {
    freexl_close(FHandle);
    FHandle = nullptr;
    throw;
  }
}

TXlsReader::~TXlsReader() {
  if (FHandle) freexl_close(FHandle);
}

std::string TXlsReader::sheetName(std::size_t index) const {
  const char* name = nullptr;
  if (freexl_get_worksheet_name(FHandle, static_cast<unsigned short>(index), &name) != FREEXL_OK || !name) return {};
  return name;
}

void TXlsReader::select(std::size_t index) {
  int rc = freexl_select_active_worksheet(FHandle, static_cast<unsigned short>(index));
  unsigned int rows = 0;
  unsigned short cols = 0;
  if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(FHandle, &rows, &cols);
  if (rc != FREEXL_OK) throw std::runtime_error(fail(reasonOf(rc)) + " (" + std::to_string(rc) + ")");
  FRows = rows;
  FColumns = cols;
  FSelectedFormulas = FFormulas->sheet(sheetName(index));
}

TXlsCell TXlsReader::cell(std::uint32_t row, std::uint32_t col) const {
  FreeXL_CellValue v;
  TXlsCell c;
  if (freexl_get_cell_value(FHandle, row, static_cast<unsigned short>(col), &v) != FREEXL_OK) v.type = FREEXL_CELL_NULL;
  if (v.type == FREEXL_CELL_NULL) {
    const TXlsFormulaValue* f = TXlsFormulaCells::find(FSelectedFormulas, row, col);
    if (!f) return c;
    switch (f->kind) {
      case TXlsFormulaValue::Kind::Number: c.type = TXlsCellType::Double; break;
      case TXlsFormulaValue::Kind::Date: c.type = TXlsCellType::Serial; break;
      case TXlsFormulaValue::Kind::Text: c.type = TXlsCellType::Text; break;
    }
    c.number = f->number;
    c.text = f->text;
    c.showsDate = f->showsDate;
    return c;
  }
  switch (v.type) {
    case FREEXL_CELL_INT:
      c.type = TXlsCellType::Integer;
      c.integer = v.value.int_value;
      break;
    case FREEXL_CELL_DOUBLE:
      c.type = TXlsCellType::Double;
      c.number = v.value.double_value;
      break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
      c.type = TXlsCellType::Text;
      c.text = v.value.text_value ? v.value.text_value : "";
      break;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      c.type = v.type == FREEXL_CELL_DATE ? TXlsCellType::Date
               : v.type == FREEXL_CELL_TIME ? TXlsCellType::Time
                                            : TXlsCellType::DateTime;
      c.text = v.value.text_value ? v.value.text_value : "";
      break;
    default:
      break;
  }
  return c;
}

}  // namespace qm
