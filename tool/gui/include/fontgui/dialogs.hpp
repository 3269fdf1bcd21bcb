#pragma once

#include "fontcore/font_choice.hpp"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace fontgui {

enum class MessageIcon { Information, Exclamation };

// Every modal dialog the window opens goes through this interface, so that a test can answer
// them without a person at the screen.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Opens on the face that really draws `start` and returns the chosen font (name, points,
  // bold, italic), or `start` itself when the chooser was cancelled or closed with OK on the
  // face, size and style it opened with.
  virtual fontcore::FontChoice chooseFont(QWidget* parent, const fontcore::FontChoice& start) = 0;
  // Returns the chosen path, or an empty string when the chooser was cancelled.
  virtual QString choosePicture(QWidget* parent, const QString& start, const QString& filter) = 0;
  // What a chooser asks of a path before it closes: empty when it is taken, else the message
  // that says why not (the chooser shows it and stays open).
  using PathCheck = std::function<QString(const QString& path)>;
  // A save chooser for a picture file, opened with `caption` on `start`; returns the chosen
  // path, one that `check` takes, or an empty string when it was cancelled.
  virtual QString choosePictureFile(QWidget* parent, const QString& caption, const QString& start,
                                    const PathCheck& check) = 0;
  // Asks for a whole number with `text`, offering `proposals` (the first one preselected) and
  // taking a typed one; returns 0 when cancelled or not a number.
  virtual int chooseWidth(QWidget* parent, const QString& title, const QString& text, const QList<int>& proposals) = 0;
  // Returns the chosen colour, or `start` when the chooser was cancelled.
  virtual QColor chooseColor(QWidget* parent, const QColor& start) = 0;
  // A message box with an OK button only.
  virtual void message(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) = 0;
};

// The real dialogs: QFontDialog, QFileDialog (open and save), QColorDialog and QMessageBox.
class QtDialogs final : public Dialogs {
 public:
  fontcore::FontChoice chooseFont(QWidget* parent, const fontcore::FontChoice& start) override;
  QString choosePicture(QWidget* parent, const QString& start, const QString& filter) override;
  QString choosePictureFile(QWidget* parent, const QString& caption, const QString& start,
                            const PathCheck& check) override;
  int chooseWidth(QWidget* parent, const QString& title, const QString& text, const QList<int>& proposals) override;
  QColor chooseColor(QWidget* parent, const QColor& start) override;
  void message(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) override;
};

}  // namespace fontgui
