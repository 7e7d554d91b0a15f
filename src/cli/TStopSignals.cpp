/*
 * Installs process-wide handlers for SIGINT, SIGTERM and SIGHUP. The first signal sets the
 * caller's stop flag; a second one restores the default action and re-raises it.
 */
#include "cli/TStopSignals.h"

#include <csignal>

namespace qm {

namespace {

std::atomic<bool>* gStopFlag = nullptr;
volatile std::sig_atomic_t gInterrupted = 0;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onStopSignal(int sig) {
  if (gInterrupted) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  gInterrupted = sig;
  if (gStopFlag) gStopFlag->store(true);
}

void setStopHandlers(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  for (int sig : kStopSignals) sigaction(sig, &sa, nullptr);
}

}  // namespace

TStopSignals::TStopSignals(std::atomic<bool>& stop) {
  gStopFlag = &stop;
  // The record of a signal is reset for each instance, so received() reports only signals that
  // came during this object's life.
  gInterrupted = 0;
  setStopHandlers(onStopSignal);
}

TStopSignals::~TStopSignals() {
  setStopHandlers(SIG_DFL);
  gStopFlag = nullptr;
}

int TStopSignals::received() { return gInterrupted; }

}  // namespace qm
