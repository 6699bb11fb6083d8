#pragma once
// The program's start-up, in order: the Qt application (with the error hook), the audio start-up
// (audio session, media-session service, the one audio handler), then the window: the root in a
// 1280 x 720 window titled "tamsel_fm", shown once its first frame has been drawn. Returns the
// exit code when the window is closed (0).

#include <QApplication>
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

inline constexpr const char *kWindowTitle = "tamsel_fm";
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;

// The whole program; argc/argv are handed to Qt (the app itself reads no arguments).
int runApp(int argc, char **argv);

}  // namespace tamsel
