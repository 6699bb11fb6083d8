#include "platform/debug_log.h"

#include <cstdio>

namespace tamsel {

namespace {
LogCapture *g_capture = nullptr;
}

void debugLog(const QString &context, const QString &error) { debugLog(context + error); }

void debugLog(const QString &line) {
    if (g_capture) {
        g_capture->_lines << line;
        return;
    }
    const QByteArray utf8 = line.toUtf8();
    std::fprintf(stderr, "%s\n", utf8.constData());
    std::fflush(stderr);
}

LogCapture::LogCapture() : _previous(g_capture) { g_capture = this; }

LogCapture::~LogCapture() { g_capture = _previous; }

QStringList LogCapture::linesStartingWith(const QString &prefix) const {
    QStringList out;
    for (const auto &l : _lines)
        if (l.startsWith(prefix)) out << l;
    return out;
}

}  // namespace tamsel
