#pragma once
#include "core/TMeuProgress.h"
#include "runs/TRunHost.h"

namespace qm {

class TMemoLog;
class TDatabase;

// The front end's side of a run: where it logs, records its project, and
// draws its three progress rows (stage, step, engine).
struct TRunServices {
  TMemoLog& log;
  TDatabase& db;
  TRunHost* host = nullptr;
  TProgressView* stageView = nullptr;
  TProgressView* stepView = nullptr;
  TProgressView* engineView = nullptr;
};

}  // namespace qm
