#pragma once
#include <cstddef>
#include <memory>

#include "engine/TTextPieces.h"

namespace qm {

// The merged text of a run's sources handed over part by part, in order,
// each part whole lines, alive while its `alive` is held, with its number
// of lines. However the engine made it, the parts read as one merged text.
class TMergeParts {
 public:
  virtual ~TMergeParts() = default;
  // False at the end, or on a stop request.
  virtual bool next(TTextViews& part, std::shared_ptr<const void>& alive, std::size_t& lines) = 0;
  // Lines of the whole merged text when known ahead; 0 when not.
  virtual std::size_t totalLines() const = 0;
  // Roughly how many parts there will be.
  virtual std::size_t expectedParts() const = 0;
  // Whether there is no table to cut at all.
  virtual bool empty() const = 0;
};

}  // namespace qm
