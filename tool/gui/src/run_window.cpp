#include "fontgui/run_window.hpp"

#include "fontgui/dialogs.hpp"
#include "fontgui/form1.hpp"
#include "interface_font.hpp"

#include <QApplication>
#include <QScreen>

namespace fontgui {

int run_window(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(applicationTitle());
  QApplication::setFont(interfaceFont());  // message boxes and choosers too
  QtDialogs dialogs;
  Form1 form(dialogs);
  form.Form_Load();
  if (const QScreen* screen = form.screen()) {
    QRect frame = form.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    form.move(frame.topLeft());
  }
  form.show();
  return QApplication::exec();
}

}  // namespace fontgui
