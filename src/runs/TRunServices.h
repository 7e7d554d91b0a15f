#pragma once
#include <filesystem>
#include <functional>

#include "core/TMeuProgress.h"
#include "runs/TRunHost.h"

namespace qm {

class TMemoLog;
class TDatabase;

// The front end's side of a job: where it logs, records its project, draws
// its three progress rows (stage, step, engine), and hears of every file
// written as it lands (possibly on another thread).
struct TRunServices {
  TMemoLog& log;
  TDatabase& db;
  TRunHost* host = nullptr;
  TProgressView* stageView = nullptr;
  TProgressView* stepView = nullptr;
  TProgressView* engineView = nullptr;
  std::function<void(const std::filesystem::path&)> fileWritten = {};
};

}  // namespace qm
