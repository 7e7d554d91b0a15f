#pragma once
#include <deque>
#include <string>
#include <string_view>

#include "engine/TTextPieces.h"

namespace qm {

// A text made of pieces, some written for it and some lent by the texts it
// was made from: it keeps alive whatever its pieces point into. Elements of
// a deque stay where they are as it grows or moves, so the views stay valid.
struct TMergedText {
  std::deque<std::string> storage;
  TTextViews views;  // the text, piece by piece, in order

  // A piece of its own, at the end.
  void own(std::string piece) {
    storage.push_back(std::move(piece));
    views.push_back(storage.back());
  }
};

}  // namespace qm
