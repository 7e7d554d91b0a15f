#include "engine/readers/TXmlReader.h"

#include <stdexcept>

#include "core/TIdiomaCaptions.h"
#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "engine/readers/TXMLParser.h"

namespace qm {

TNormalisedText TXmlReader::read(const std::string& path, TReadContext& ctx) const {
  TNormalisedText out;
  {
    TXMLParser parser;
    if (ctx.progress) parser.gProgresso1 = ctx.progress;
    parser.gLog = ctx.log;
    parser.gXmlNode = ctx.xmlNode;
    try {
      // The table ends with a line break and the marker follows one more, so
      // an empty row stands before it. Values keep their quotes undoubled, so
      // the text is left for the merge to read line by line: no layout.
      out.text = parser.gerarCSVFromFile(path, "##XML\r\n", "\r\n##/");
    } catch (const std::runtime_error& e) {
      const std::string motivo = e.what();
      // The missing-file message names the file already.
      if (motivo.find(path) != std::string::npos) throw;
      throw std::runtime_error(motivo + " (" + path + ")");
    }
  }
  if (ctx.progress) ctx.progress->setTexto("");
  if (ctx.log) ctx.log->LogAdd(lcTeal, t("Memória liberada. Seguindo para converter o arquivo..."));
  return out;
}

}  // namespace qm
