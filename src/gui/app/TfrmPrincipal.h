#pragma once
#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTextEdit>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "app/ui/TFormConfigWidgets.h"
#include "core/TIdiomaCaptions.h"

namespace qm::gui {

class TfrmSplash;

// The main window: the toolbar of commands, the menu and the activity log.
// It owns the message translator and its own settings (the language); closing
// it ends the program.
class TfrmPrincipal : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kBuild = 200;

  // langRoot: the folder with one translation folder per language.
  explicit TfrmPrincipal(std::filesystem::path langRoot = TIdiomaCaptions::defaultLangRoot());
  ~TfrmPrincipal() override;
  static TfrmPrincipal* instancia();

  // Reads "frmprincipal.json" and applies the language, asking for one when
  // none is stored.
  void loadConfig();
  // Makes a language the active one: messages, this window and every window
  // opened from now on. False, with the error reported, for a code that
  // cannot name a language folder.
  bool aplicarIdioma(const QString& codigo);
  // Translates a window into the active language.
  void IdiomaSetarTextos(QWidget* aForm);
  const std::filesystem::path& langRoot() const { return FLangRoot; }
  void setSplash(TfrmSplash* splash);
  // Puts the build number in the title, where it stays through every
  // later change of language.
  void mostrarBuild();
  static QString tituloComBuild();
  TfrmSplash* splash() const;

  TIdiomaCaptions gC;
  TFormConfigWidgets gConfig;
  QString gIdioma;

  // What "Iniciar" does instead of showing the source list, when set.
  std::function<void()> abrirOrigem;
  // The saved lists are a window of their own that a later part of the
  // program provides; until then the command says so.
  std::function<void()> abrirListas;

  QWidget* pnToolbar;
  QToolButton* btnIniciar;
  QToolButton* btnChecarErros;
  QToolButton* SpeedButton6;
  QToolButton* btnSuasListas;
  QToolButton* btnTutoriais;
  QToolButton* btnZerarLog;
  QTextEdit* mmoLog;
  QMenuBar* MainMenu1;
  QMenu* Ajuda1;
  QAction* Sobre1;
  QAction* Abrirpastadedados1;
  QAction* Alteraridioma1;
  QAction* Fechar1;
  QMenu* popAjuda;
  QAction* Tutoriaisemvideo1;
  QAction* FaleconosconoWhatsapp1;

 signals:
  // The window closed: the program ends.
  void fechado();

 public slots:
  void btnIniciarClick();
  void btnChecarErrosClick();
  void btnZerarLogClick();
  void sobre();
  void alterarIdioma();
  void fecharPerguntando();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  QWidget* grupo(const QString& nome, const QString& titulo, const QList<QToolButton*>& botoes);
  QToolButton* botao(const QString& nome, const QString& texto, const QString& glifo, const QColor& cor);
  void abrirEnderecoConfigurado(const char* chave);

  std::filesystem::path FLangRoot;
  QPointer<QWidget> FSplash;
  bool FConfigCarregada = false;
  bool FBuildNoTitulo = false;
};

}  // namespace qm::gui
