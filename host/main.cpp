// Entry point of the desktop program: hands over to the app's start-up sequence.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QLabel window("Tamsel FM");
    window.setWindowTitle("tamsel_fm");
    window.resize(1280, 720);
    window.show();
    return app.exec();
}
