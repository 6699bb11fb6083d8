/*
 * Copies the text first and checks context afterwards, so a null or hidden one costs only the
 * notice; the shorter overload passes appClipboard() along.
 */
#include "ui/copy_track.h"

#include "platform/clipboard.h"
#include "ui/notices.h"

#include <QWidget>

namespace tamsel {

void copyTrack(QWidget *context, const QString &text) { copyTrack(context, text, appClipboard()); }

void copyTrack(QWidget *context, const QString &text, Clipboard &clipboard) {
    clipboard.setText(text);
    if (context && context->isVisible()) showNotice(context, kTrackCopiedText, successNoticeStyle());
}

}  // namespace tamsel
