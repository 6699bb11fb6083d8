#pragma once
// The card of the station that is not there (107.9 MHz): it blinks the letters of TAMSEL in
// Morse code, lighting each letter while one of its dots or dashes sounds, with a short message to
// the finder. One cycle is 56 units of 150 ms; each appearance of the card starts it again at T.
//
// Threading: UI thread only.

#include <QRectF>
#include <QString>

#include <chrono>
#include <vector>

class QPainter;

namespace tamsel {

// One interval of the blinking timeline, in units of 150 ms.
struct MorseSpan {
    int start = 0;
    int length = 0;
    int letter = 0;  // index into the letters, -1 for the closing pause
    bool isPause = false;
    bool operator==(const MorseSpan &) const = default;
};

struct MorseLetter {
    QChar letter;
    QString pattern;  // "." a dot, "-" a dash
};

inline constexpr std::chrono::milliseconds kMorseUnit{150};

// T A M S E L with their patterns.
const std::vector<MorseLetter> &morseLetters();
// A dot lasts 1 unit, a dash 3, each followed by a gap of 1; letters are 3 units apart; the cycle
// ends with a pause of 8.
std::vector<MorseSpan> buildMorseSpans(const std::vector<MorseLetter> &letters);
const std::vector<MorseSpan> &morseSpans();
// start + length of the last span (1 for none).
int morseTotalUnits(const std::vector<MorseSpan> &spans);

struct MorseState {
    int activeLetter = -1;  // -1: none
    bool lit = false;
    bool operator==(const MorseState &) const = default;
};
// The state sinceShown after the card appeared (the cycle repeats endlessly).
MorseState morseStateAt(std::chrono::milliseconds sinceShown);

// The card in the signal window's content area.
void paintGhostCard(QPainter &p, const QRectF &area, const MorseState &state);

inline const QString kGhostTitle = QStringLiteral("GEISTERSENDER · 107.9");
inline const QString kGhostMessage =
    QStringLiteral("Du hast die Frequenz gefunden, die es nicht gibt.\nGebaut in Deutschland, gesendet für dich. 🎧");

}  // namespace tamsel
