#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>

class QMenu;

namespace qm::gui {

// Puts the texts of one window into the active language: captions, hints
// (as tool tips), menu items and column titles, found by objectName in the
// language's "form_text.txt".
class TIdioma : public QObject {
  Q_OBJECT
 public:
  // langRoot holds one folder per language code.
  explicit TIdioma(QObject* owner, std::filesystem::path langRoot = defaultLangRoot());

  const QString& Idioma() const { return FIdioma; }
  void SetIdioma(const QString& Value);
  QWidget* TargetForm() const { return FTargetForm; }
  void SetTargetForm(QWidget* Value) { FTargetForm = Value; }
  const std::filesystem::path& LangFolder() const { return FLangFolder; }

  void SetarTextoForm();

  // The entry every window calls with itself when it is created or shown:
  // no translation while the active language is Portuguese (the design
  // texts); in every language, controls known only by their tooltip get it
  // as their accessible name.
  static void IdiomaSetarTextos(QWidget* aForm);
  // The active language and where the language folders are; the main window
  // sets them when it loads its settings.
  static void setIdiomaAtivo(const QString& codigo, const std::filesystem::path& langRoot);
  static QString idiomaAtivo();
  static std::filesystem::path defaultLangRoot();

  // "frmProjetos_2" -> "frmProjetos": a second instance finds the same keys.
  static QString baseName(const QString& nome);

 private:
  QString valor(const QString& chave) const;
  void textosControle(const QString& base, QWidget* w, bool janela);
  void textosMenu(const QString& prefixo, const QList<QAction*>& itens);
  void colunas(const QString& base, QWidget* w);

  std::filesystem::path FLangRoot;
  QString FIdioma;
  std::filesystem::path FLangFolder;
  QPointer<QWidget> FTargetForm;
  QHash<QString, QString> FValores;  // lower-cased key -> value, first line wins
};

}  // namespace qm::gui
