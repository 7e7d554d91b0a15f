#pragma once
// What the program asks of the desktop: show a folder in the file manager,
// open an address or a file with its default handler, start another copy of
// itself, drop a menu under a toolbar button. Failures are written to the
// activity log, never thrown.
#include <QString>

class QMenu;
class QWidget;

namespace qm::gui {

// The folder in the file manager; with an empty path, the home folder (there
// is no portable way to bring an open file-manager window forward).
void OpenExplorer(const QString& path);
// A file or a web address with the desktop's default handler.
bool abrirComPadrao(const QString& enderecoOuArquivo);
// Another instance of this program's own executable.
bool novaInstancia();
// The menu under the bottom-left corner of the button, in a 10-point font.
void showPopMenu(QWidget* botao, QMenu* menu);

}  // namespace qm::gui
