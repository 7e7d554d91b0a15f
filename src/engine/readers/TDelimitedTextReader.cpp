#include "engine/readers/TDelimitedTextReader.h"

#include <thread>

#include "core/TFileText.h"
#include "core/TLoadedText.h"
#include "core/TextUtils.h"
#include "engine/TCsvNormaliser.h"
#include "engine/TSegmentedMerge.h"

namespace qm {

std::size_t TDelimitedTextReader::gMinimoSegmentos = TCsvNormaliser::kHalvesMinimum;

TNormalisedText TDelimitedTextReader::read(const std::string& path, TReadContext&) const {
  return TCsvNormaliser::normaliseLoaded(TFileText(path).Load(false), text::lastComponent(path));
}

namespace {
// Every part a text is cut into repeats its header: a text of a few rows
// under a very long header is cheaper whole. `part`: how long the parts are.
bool headerFitsParts(std::string_view bytes, std::size_t part) {
  return TCsvNormaliser::rowBreakAfter(bytes, 0) <= part / 8;
}

// A loaded text in halves when it can be, else whole.
std::vector<TNormalisedText> inHalves(TLoadedText texto, std::string_view nome, std::size_t minimo) {
  if (texto.view().size() >= minimo && headerFitsParts(texto.view(), texto.view().size() / 2))
    if (auto parts = TCsvNormaliser::normaliseInHalves(texto.view(), ";", nome, texto.unverifiedUtf8(), minimo))
      return std::move(*parts);
  std::vector<TNormalisedText> whole;
  whole.push_back(TCsvNormaliser::normaliseLoaded(std::move(texto), nome));
  return whole;
}
}  // namespace

std::vector<TNormalisedText> TDelimitedTextReader::readSegments(const std::string& path, TReadContext&) const {
  // Loaded once, whether it is cut in two or not.
  return inHalves(TFileText(path).Load(false), text::lastComponent(path), gMinimoSegmentos);
}

std::unique_ptr<TSegmentable> TDelimitedTextReader::readForSegments(const std::string& path, TReadContext&,
                                                                    std::vector<TNormalisedText>& read) const {
  TLoadedText texto = TFileText(path).Load(false);
  const std::string_view nome = text::lastComponent(path);
  // Only a text whose every segment normalises as the whole would is taken
  // so; it is known before anything is written.
  const std::string_view bytes = texto.view();
  if (bytes.size() >= gMinimoSegmentos && std::thread::hardware_concurrency() >= 2 &&
      headerFitsParts(bytes, TSegmentedMerge::segmentSizeFor(bytes.size())) &&
      TCsvNormaliser::segmentable(bytes, ";", texto.unverifiedUtf8())) {
    texto.setUnverifiedUtf8(false);  // proven just now
    return std::make_unique<TSegmentable>(TSegmentable{std::move(texto), std::string(nome)});
  }
  read = inHalves(std::move(texto), nome, gMinimoSegmentos);
  return nullptr;
}

}  // namespace qm
