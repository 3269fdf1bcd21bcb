#include "fontgui/run_window.hpp"

#include <QApplication>
#include <QWidget>

namespace fontgui {

int run_window(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Dotwright for STM32"));
    window.resize(770, 475);
    window.show();
    return QApplication::exec();
}

}  // namespace fontgui
