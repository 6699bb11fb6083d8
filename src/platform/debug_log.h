#pragma once
// The debug log: one line per failure, a fixed context text followed by the error's text
// ("stations error: " + "HTTP 503"). No levels, no file. Lines go to standard error unless a
// LogCapture is alive, which collects them instead (tests assert on exact lines).
//
// Threading: UI thread only.

#include <QString>
#include <QStringList>

namespace tamsel {

void debugLog(const QString &context, const QString &error);
// A line written as it is (start-up progress lines that have no error part).
void debugLog(const QString &line);

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return _lines; }
    // Lines that start with prefix.
    QStringList linesStartingWith(const QString &prefix) const;
    void clear() { _lines.clear(); }

private:
    friend void debugLog(const QString &line);
    QStringList _lines;
    LogCapture *_previous;
};

}  // namespace tamsel
