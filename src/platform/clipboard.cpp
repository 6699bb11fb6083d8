/*
 * Passes plain text to and from the desktop clipboard, and lets a replacement take over behind
 * appClipboard().
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tamsel {

void SystemClipboard::setText(const QString &text) {
    if (auto *cb = QGuiApplication::clipboard()) cb->setText(text, QClipboard::Clipboard);
}

QString SystemClipboard::text() const {
    if (auto *cb = QGuiApplication::clipboard()) return cb->text(QClipboard::Clipboard);
    return {};
}

namespace {
// Borrowed, not owned: an installed clipboard must stay alive until another, or nullptr, is
// installed.
Clipboard *installed = nullptr;
}

Clipboard &appClipboard() {
    static SystemClipboard system;
    return installed ? *installed : system;
}

void setAppClipboard(Clipboard *clipboard) { installed = clipboard; }

}  // namespace tamsel
