// Process entry: the start-up and exit sequence.
#include "config/config.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    orvane::config::paths();
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(orvane::config::APP_NAME);
    w.resize(1280, 800);
    w.show();
    return app.exec();
}
