/*
 * Cleans text so that each message stays on one line, then sends it to the innermost active
 * capture or, without one, to stderr. Both debugLog() forms go through loggableLine(), so captured
 * lines equal printed ones.
 */
#include "platform/debug_log.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace tamsel {

namespace {
LogCapture *g_capture = nullptr;
}

QString loggableLine(const QString &line) {
    // The user information of an address: everything between "scheme://" and the "@" before the
    // host, where no "/" comes in between.
    static const QRegularExpression userInfo(QStringLiteral(R"(\b([A-Za-z][A-Za-z0-9+.\-]*://)[^\s/?#@]*@)"));
    QString text = line;
    if (text.contains(u'@')) text.replace(userInfo, QStringLiteral("\\1"));

    // The limit counts UTF-16 units before escaping, so the result can be longer than kMaxLogLine.
    const qsizetype kept = std::min(text.size(), kMaxLogLine);
    QString out;
    out.reserve(kept + 16);
    for (qsizetype i = 0; i < kept; ++i) {
        const char16_t c = text.at(i).unicode();
        // Control characters and the Unicode line and paragraph separators are escaped; surrogate
        // halves pass unchanged, so pairs stay intact.
        if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F) && c != 0x2028 && c != 0x2029) {
            out += QChar(c);
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (c == u'\t') {
            out += QStringLiteral("\\t");
        } else if (c <= 0xFF) {
            // Two hex digits, zero-padded: 0x1B becomes \x1b.
            out += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        }
    }
    if (kept < text.size()) out += QStringLiteral(" … (%1 more characters)").arg(text.size() - kept);
    return out;
}

// Joined before cleaning, so the address pattern and the length limit apply to the whole line.
void debugLog(const QString &context, const QString &error) { debugLog(context + error); }

void debugLog(const QString &unsafe) {
    const QString line = loggableLine(unsafe);
    if (g_capture) {
        g_capture->_lines << line;
        return;
    }
    const QByteArray utf8 = line.toUtf8();
    // The text is an argument, not the format, so percent signs in it print as they are.
    std::fprintf(stderr, "%s\n", utf8.constData());
    std::fflush(stderr);
}

// Captures nest by remembering the previous one, so they must be destroyed in reverse order of
// creation.
LogCapture::LogCapture() : _previous(g_capture) { g_capture = this; }

LogCapture::~LogCapture() { g_capture = _previous; }

QStringList LogCapture::linesStartingWith(const QString &prefix) const {
    QStringList out;
    for (const auto &l : _lines)
        if (l.startsWith(prefix)) out << l;
    return out;
}

}  // namespace tamsel
