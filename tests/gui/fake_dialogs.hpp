#pragma once

// Answers the window's dialogs without a person: preset answers, and a record of every message
// box with what the window showed at that moment.
#include "fontgui/dialogs.hpp"

#include <QList>

#include <functional>
#include <optional>

struct ShownMessage {
  fontgui::MessageIcon icon;
  QString title;
  QString text;
};

class FakeDialogs final : public fontgui::Dialogs {
 public:
  // Preset answers; an unset font or colour answer behaves like a cancel.
  std::optional<fontcore::FontChoice> fontAnswer;
  QString pictureAnswer;
  QString pictureFileAnswer;
  // Typed next when the save chooser's check refuses pictureFileAnswer (empty: a cancel then).
  QString pictureFileRetry;
  QList<QString> pictureFileRefusals;
  std::optional<QColor> colourAnswer;
  int widthAnswer = 0;
  QList<QString> widthTexts;
  QList<QList<int>> widthProposals;

  // What the window handed to the choosers.
  QList<fontcore::FontChoice> fontStarts;
  QList<QString> pictureStarts;
  QList<QString> pictureFilters;
  QList<QString> pictureFileCaptions;
  QList<QString> pictureFileStarts;
  QList<QColor> colourStarts;

  QList<ShownMessage> messages;
  // Runs while a message box would be on screen.
  std::function<void(const ShownMessage&)> onMessage;

  fontcore::FontChoice chooseFont(QWidget*, const fontcore::FontChoice& start) override {
    fontStarts.append(start);
    return fontAnswer.value_or(start);
  }
  QString choosePicture(QWidget*, const QString& start, const QString& filter) override {
    pictureStarts.append(start);
    pictureFilters.append(filter);
    return pictureAnswer;
  }
  QString choosePictureFile(QWidget*, const QString& caption, const QString& start, const PathCheck& check) override {
    pictureFileCaptions.append(caption);
    pictureFileStarts.append(start);
    for (const QString& answer : {pictureFileAnswer, pictureFileRetry}) {
      if (answer.isEmpty()) return {};
      const QString refusal = check ? check(answer) : QString();
      if (refusal.isEmpty()) return answer;
      pictureFileRefusals.append(refusal);
    }
    return {};
  }
  int chooseWidth(QWidget*, const QString&, const QString& text, const QList<int>& proposals) override {
    widthTexts.append(text);
    widthProposals.append(proposals);
    return widthAnswer;
  }
  QColor chooseColor(QWidget*, const QColor& start) override {
    colourStarts.append(start);
    return colourAnswer.value_or(start);
  }
  void message(QWidget*, fontgui::MessageIcon icon, const QString& title, const QString& text) override {
    messages.append({icon, title, text});
    if (onMessage) onMessage(messages.last());
  }
};
