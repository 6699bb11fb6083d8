#pragma once
// Copying a track's share text: puts text on the clipboard and, if the asking screen is still
// shown, confirms with a green notice "Titel kopiert – jetzt einfügen und teilen".

#include <QString>

class QWidget;

namespace tamsel {

class Clipboard;

inline const QString kTrackCopiedText = QStringLiteral("Titel kopiert – jetzt einfügen und teilen");

// context: a widget of the screen that asked (no notice when it is null or no longer visible).
void copyTrack(QWidget *context, const QString &text);
void copyTrack(QWidget *context, const QString &text, Clipboard &clipboard);

}  // namespace tamsel
