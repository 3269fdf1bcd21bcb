# Qt's headers are most of what a source of the generator or of the live window costs to compile
# (form1.cpp: 6.2 s of CPU time at -O2 -g, 1.3 s with them precompiled).
# The targets with many such sources read them once, as a precompiled header that every source of
# the target includes first:
#
#   kit_qt_precompile(TARGET GUI|WIDGETS [EXTRA <header>...])
#
# GUI is Qt Core and Gui, WIDGETS adds Qt Widgets; EXTRA adds other outside headers (never one of
# ours: a changed header of ours would then rebuild every source of the target). A build with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON (make test's Release pass) has none, so every source still
# has to compile on the includes it names.
set(KIT_QT_GUI_HEADERS
  <QByteArray> <QColor> <QDir> <QFile> <QFileInfo> <QFont> <QFontMetrics> <QImage> <QList>
  <QPainter> <QString> <QStringList>)
set(KIT_QT_WIDGETS_HEADERS ${KIT_QT_GUI_HEADERS}
  <QAction> <QApplication> <QComboBox> <QLabel> <QLineEdit> <QMouseEvent> <QPlainTextEdit>
  <QPushButton> <QWidget>)

function(kit_qt_precompile target level)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXTRA")
  if(level STREQUAL "GUI")
    set(headers ${KIT_QT_GUI_HEADERS})
  elseif(level STREQUAL "WIDGETS")
    set(headers ${KIT_QT_WIDGETS_HEADERS})
  else()
    message(FATAL_ERROR "kit_qt_precompile: level GUI or WIDGETS, not ${level}")
  endif()
  target_precompile_headers(${target} PRIVATE ${headers} ${arg_EXTRA})
endfunction()
