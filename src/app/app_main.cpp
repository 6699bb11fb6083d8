/*
 * Keeps the event loop alive when a handler throws, and draws the program's icon.
 * TamselApplication::notify passes each delivery through deliverGuarded, which logs an exception
 * with reportUiError and answers false, as for an event not handled.
 */
#include "app/app_main.h"

#include "app/tamsel_fm_app.h"
#include "audio/audio_startup.h"
#include "platform/debug_log.h"
#include "ui/theme.h"

#include <QIcon>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>

#include <execinfo.h>

#include <exception>
#include <memory>

namespace tamsel {

namespace {

QString currentStack() {
    void *frames[48];
    const int n = backtrace(frames, 48);
    char **symbols = backtrace_symbols(frames, n);
    QStringList lines;
    // Frame 0 is this function itself, so it is left out and its caller is numbered 0.
    for (int i = 1; i < n; ++i)
        lines << QStringLiteral("  #%1 %2").arg(i - 1).arg(QString::fromLocal8Bit(symbols ? symbols[i] : "?"));
    // backtrace_symbols returns one block for all strings, so a single free is enough; it may be
    // null, which free accepts.
    free(symbols);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// The window's icon: the radio glyph on the brand's violet-to-pink disc.
QIcon appIcon() {
    QIcon icon;
    // Each size is drawn afresh, not scaled. QPixmap needs the application object to exist first.
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pm(side, side);
        // A new pixmap's content is undefined; the corners outside the disc must be transparent.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, side, side);
        g.setColorAt(0, QColor::fromRgb(palette::violet));
        g.setColorAt(1, QColor::fromRgb(palette::pink));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QRectF(0, 0, side, side));
        p.setPen(Qt::white);
        p.setFont(iconFont(side * 0.58));
        p.drawText(QRect(0, 0, side, side), Qt::AlignCenter, iconText(icons::radio));
        // Painting must end before the icon shares the pixmap.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

void reportUiError(const QString &what) {
    debugLog(QStringLiteral("Qt error: "), what);
    debugLog(QStringLiteral("Stack:\n") + currentStack());
}

TamselApplication::TamselApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool deliverGuarded(const std::function<bool()> &deliver) {
    try {
        return deliver();
    } catch (const std::exception &e) {
        reportUiError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportUiError(QStringLiteral("unknown error"));
    }
    return false;
}

bool TamselApplication::notify(QObject *receiver, QEvent *event) {
    return deliverGuarded([&] { return QApplication::notify(receiver, event); });
}

}  // namespace tamsel
