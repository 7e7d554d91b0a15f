#pragma once
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

#include "core/TMemoLog.h"
#include "store/TDatabase.h"

namespace qm::gui {

class TfrmPrincipal;
class TMemoLogView;
class TProjectsModel;

// The program's services without a window: the database, the activity-log
// writer bound to the main window's mmoLog, and the start-up work that runs
// one second after launch.
class TdtmPrincipal : public QObject {
  Q_OBJECT
 public:
  explicit TdtmPrincipal(TfrmPrincipal* principal);
  ~TdtmPrincipal() override;
  static TdtmPrincipal* instancia();

  // The minimum-build check: false when this build may no longer run (the
  // user has been told). No address configured: true without asking.
  bool buildOk();
  // Where the lowest allowed build is read: the main window's setting
  // "urlBuildMinimo", else the address this build was made with.
  QUrl urlBuildMinimo() const;

  TDatabase& banco() { return FDB; }
  // The projects the projects window shows, shared by every such window.
  TProjectsModel* tbProjetos;
  // Closes and opens the projects again: every row, newest first.
  void reabrirProjetos();

  TMemoLog gLog;
  QTimer* tmInicio;
  // Ends the process at once when the build is refused; tests replace it.
  std::function<void()> encerrar;
  // The two waits of the minimum-build check.
  int connectTimeoutMs = 5000;
  int readTimeoutMs = 5000;

 signals:
  // The start-up work finished and the database is open.
  void bancoAberto();

 public slots:
  void inicio();

 private:
  TfrmPrincipal* FPrincipal;
  TMemoLogView* FLogView;
  TDatabase FDB;
};

}  // namespace qm::gui
