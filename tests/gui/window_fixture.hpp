#pragma once

// Finding the window's controls by the names they carry.
#include "fontgui/form1.hpp"

#include <QTest>
#include <QWidget>

template <class W = QWidget>
W* control(const fontgui::Form1& form, const char* name) {
  auto* widget = form.findChild<W*>(QString::fromUtf8(name));
  if (widget == nullptr) qFatal("no control %s of the expected kind", name);
  return widget;
}

// Place in the window's client area, whatever widget holds the control.
inline QRect placeInForm(const fontgui::Form1& form, const QWidget* widget) {
  return QRect(widget->mapTo(&form, QPoint(0, 0)), widget->size());
}
