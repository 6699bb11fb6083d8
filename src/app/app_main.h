#pragma once
// The pieces of the program's start-up that the desktop host (host/) puts together: the Qt
// application with the error hook, and the program's icon.

#include <QApplication>
#include <QIcon>
#include <QString>

#include <functional>

namespace tamsel {

// The Qt application with the error hook: an exception that escapes an event handler (layout,
// painting, input) is logged as two lines, "Qt error: " with its text, then the stack of the
// event dispatch that caught it, and the program keeps running.
class TamselApplication : public QApplication {
public:
    TamselApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Writes the hook's two lines for an error caught while delivering an event.
void reportUiError(const QString &what);
// Runs deliver; an exception from it is reported by reportUiError and gives false.
bool deliverGuarded(const std::function<bool()> &deliver);

// The program's icon: the radio glyph on the brand's violet-to-pink disc, 16 to 256 px.
QIcon appIcon();

}  // namespace tamsel
