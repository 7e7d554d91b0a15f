// How long the window program's event loop stands still while a job runs:
// a 10 ms timer ticks on the window's thread from the click on "Iniciar" to
// the end of the job, and the longest gap between two ticks is reported.
// The job is the wizard's own (a structured conversion of the given sources
// merged into one output), started and reported exactly as the user starts
// it, with the log, the three progress rows and the output window live.
//
// usage: quillmar-bench-gui-pause FORMAT SOURCE...
// Prints one line: "job S s, N ticks, longest gap G ms, longest pause P ms"
// where the pause is the gap beyond the timer's 10 ms. Exits 1 when the job
// failed or the wizard did not start it.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "app/TAplicacao.h"
#include "app/TdtmPrincipal.h"
#include "app/TfrmPrincipal.h"
#include "core/TMemoLog.h"
#include "wizard/TfrmConverterDados.h"

int main(int argc, char** argv) {
  using namespace qm::gui;
  if (argc < 3) {
    std::fputs("usage: quillmar-bench-gui-pause FORMAT SOURCE...\n", stderr);
    return 2;
  }
  TAplicacao app(argc, argv);
  TAplicacao::setQuitOnLastWindowClosed(false);
  TfrmPrincipal principal;
  TdtmPrincipal dtm(&principal);
  dtm.tmInicio->stop();
  dtm.banco().abrirBD();

  auto* w = new TfrmConverterDados;
  w->gModo = "converter";
  for (int i = 2; i < argc; ++i) w->gListaArquivos << QString::fromLocal8Bit(argv[i]);
  w->show();
  w->cmbFormat->setCurrentIndex(w->cmbFormat->findText(QString::fromLocal8Bit(argv[1])));
  w->rdbFundir->setChecked(true);
  w->edtFilename->setText("bench");
  w->btnOk->click();
  if (w->CardPanel1->currentWidget() != w->Card2) {
    std::fprintf(stderr, "the wizard refused the settings (format %s)\n", argv[1]);
    return 1;
  }

  constexpr int kIntervalo = 10;
  QElapsedTimer relogio;
  qint64 ultimo = -1, maiorIntervalo = 0, inicio = 0, fim = -1;
  long batidas = 0;
  bool medindo = false;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(kIntervalo);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const qint64 agora = relogio.elapsed();
    if (medindo) {
      if (ultimo >= 0 && agora - ultimo > maiorIntervalo) maiorIntervalo = agora - ultimo;
      ++batidas;
    }
    ultimo = agora;
  });
  // The notices the wizard shows once the job has ended are answered, so a
  // failed job ends the program too.
  QTimer respostas;
  respostas.setInterval(100);
  QObject::connect(&respostas, &QTimer::timeout, [] {
    if (QWidget* m = QApplication::activeModalWidget()) m->close();
  });
  QObject::connect(w, &TfrmConverterDados::jobEnded, [&] {
    // The gap up to this moment counts too.
    const qint64 agora = relogio.elapsed();
    if (ultimo >= 0 && agora - ultimo > maiorIntervalo) maiorIntervalo = agora - ultimo;
    medindo = false;
    fim = agora;
    respostas.start();
  });
  QObject::connect(w, &QObject::destroyed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  const int errosAntes = dtm.gLog.errorCount();
  QTimer::singleShot(0, [&] {
    relogio.start();
    timer.start();
    medindo = true;
    ultimo = 0;
    inicio = relogio.elapsed();
    w->btnIniciar->click();
  });
  app.exec();

  if (fim < 0) {
    std::fputs("the job did not end\n", stderr);
    return 1;
  }
  std::printf("job %.2f s, %ld ticks, longest gap %lld ms, longest pause %lld ms\n", (fim - inicio) / 1000.0, batidas,
              static_cast<long long>(maiorIntervalo),
              static_cast<long long>(maiorIntervalo > kIntervalo ? maiorIntervalo - kIntervalo : 0));
  if (dtm.gLog.errorCount() > errosAntes) {
    std::fprintf(stderr, "the job logged errors:\n%s\n", principal.mmoLog->toPlainText().toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
