#pragma once
// The debug log: one line per failure, a fixed context text followed by the error's text
// ("stations error: " + "HTTP 503"). No levels, no file. Lines go to standard error unless a
// LogCapture is alive, which collects them instead (tests assert on exact lines).
//
// Errors often carry outside text (a server's answer, an address from the station list), so
// every line is made safe here, in the one place all lines pass: control characters (line breaks,
// escape sequences, C1 controls, line and paragraph separators) are written as \n, \r, \t or
// \xNN / \uNNNN, so no text can forge a line or drive the terminal; user names and passwords in
// addresses ("scheme://user:password@host") are removed; and a line is cut after kMaxLogLine
// characters, with the count of those left out.
//
// Threading: UI thread only.

#include <QString>
#include <QStringList>

namespace tamsel {

inline constexpr qsizetype kMaxLogLine = 2000;

void debugLog(const QString &context, const QString &error);
// A line written as it is (start-up progress lines that have no error part).
void debugLog(const QString &line);

// The line as it is logged.
QString loggableLine(const QString &line);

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
