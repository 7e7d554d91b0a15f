#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  w.setObjectName("frmPrincipal");
  w.setWindowTitle("Quillmar - Conversor de arquivos e extrator de dados");
  w.show();
  return app.exec();
}
