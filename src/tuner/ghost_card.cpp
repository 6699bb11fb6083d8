/*
 * Turns the word TAMSEL into a blinking Morse timeline and paints the card that shows it. The
 * letter table is expanded once into spans counted in Morse units, morseStateAt() looks a moment
 * up in them, and paintGhostCard() draws the card from the resulting state without keeping any of
 * its own. The caller supplies the time since the card appeared, so restarting the blinking means
 * counting from 0 again.
 */
#include "tuner/ghost_card.h"

#include "tuner/tuner_paint.h"
#include "ui/controls/painting.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tamsel {

const std::vector<MorseLetter> &morseLetters() {
    static const std::vector<MorseLetter> letters = {
        {QLatin1Char('T'), QStringLiteral("-")},  {QLatin1Char('A'), QStringLiteral(".-")},
        {QLatin1Char('M'), QStringLiteral("--")}, {QLatin1Char('S'), QStringLiteral("...")},
        {QLatin1Char('E'), QStringLiteral(".")},  {QLatin1Char('L'), QStringLiteral(".-..")},
    };
    return letters;
}

std::vector<MorseSpan> buildMorseSpans(const std::vector<MorseLetter> &letters) {
    std::vector<MorseSpan> spans;
    int position = 0;
    for (int i = 0; i < static_cast<int>(letters.size()); ++i) {
        for (QChar symbol : letters[i].pattern) {
            const int length = symbol == QLatin1Char('-') ? 3 : 1;
            spans.push_back({position, length, i, false});
            position += length + 1;
        }
        // position already includes the 1-unit gap after the last symbol, so 2 more units make the
        // 3 between letters: T's dash runs from 0 to 3 and A's dot starts at 6. After L the
        // closing pause starts at 48 and ends the cycle at 56.
        position += 2;
    }
    // The pause is added even for an empty letter list, so the result is never empty.
    spans.push_back({position, 8, -1, true});
    return spans;
}

const std::vector<MorseSpan> &morseSpans() {
    static const std::vector<MorseSpan> spans = buildMorseSpans(morseLetters());
    return spans;
}

int morseTotalUnits(const std::vector<MorseSpan> &spans) {
    // The 1 for an empty list keeps a caller that divides by the total, as morseStateAt() does,
    // off zero.
    return spans.empty() ? 1 : spans.back().start + spans.back().length;
}

MorseState morseStateAt(std::chrono::milliseconds sinceShown) {
    const std::vector<MorseSpan> &spans = morseSpans();
    const auto cycle = kMorseUnit.count() * morseTotalUnits(spans);
    // The cycle is 56 units or 8400 ms, and a negative time counts as 0. At 1000 ms, e is 6.67 and
    // falls into A's dot (6 to 7), so A is lit; at 600 ms, e is 4, a gap, and no letter is active.
    const auto ms = std::max<std::int64_t>(0, sinceShown.count()) % cycle;
    const double e = static_cast<double>(ms) / kMorseUnit.count();
    for (const MorseSpan &s : spans) {
        if (s.isPause) continue;
        if (s.start <= e && e < s.start + s.length) return {s.letter, true};
    }
    return {};
}

void paintGhostCard(QPainter &p, const QRectF &area, const MorseState &state) {
    namespace c = tunerColours;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Puts the glow's centre at 80 % of the width and 30 % of the height: 0.6 and -0.4 are
    // fractions of the half-size, counted from the middle.
    const QPointF centre(area.center().x() + 0.6 * area.width() / 2, area.center().y() - 0.4 * area.height() / 2);
    QRadialGradient fill(centre, 1.2 * std::min(area.width(), area.height()));
    fill.setColorAt(0, withOpacity(c::pink, state.lit ? 0.22 : 0.06));
    fill.setColorAt(1, QColor::fromRgba(c::panelBrown));
    p.fillRect(area, fill);

    const QRectF r = area.adjusted(18, 18, -18, -18);

    // Header: the signal dot and the title.
    const QFont titleFont = textFont(10, 800, 3);
    const double headerHeight = std::max(11.0, QFontMetricsF(titleFont).height());
    const QRectF dot(r.left(), r.top() + (headerHeight - 11) / 2, 11, 11);
    if (state.lit) paintBoxGlow(p, dot, 5.5, QColor::fromRgba(c::pink), 14, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(state.lit ? QColor::fromRgba(c::pink) : withOpacity(c::pink, 0.18));
    p.drawEllipse(dot);
    drawElidedAt(p, titleFont, withOpacity(c::pink, 0.9), kGhostTitle, r.left() + 21,
                 r.top() + (headerHeight - QFontMetricsF(titleFont).height()) / 2, r.width() - 21);
    double y = r.top() + headerHeight + 14;

    // The letter row: each letter over its pattern, scaled down as a whole when too wide.
    const QFont letterFont = textFont(19, 900, 1);
    const QFont patternFont = textFont(11, 400, 2);
    const QFontMetricsF lm(letterFont);
    const QFontMetricsF pm(patternFont);
    const auto &letters = morseLetters();
    // The width counts the 10 px after the last column too, as x does while drawing, so a scaled
    // row ends slightly short of the right edge.
    double rowWidth = 0;
    for (const MorseLetter &l : letters)
        rowWidth += std::max(lm.horizontalAdvance(l.letter), pm.horizontalAdvance(l.pattern)) + 10;
    const double rowHeight = lm.height() + 3 + 11;
    const double scale = rowWidth > r.width() && rowWidth > 0 ? r.width() / rowWidth : 1.0;
    p.save();
    p.translate(r.left(), y);
    p.scale(scale, scale);
    double x = 0;
    for (int i = 0; i < static_cast<int>(letters.size()); ++i) {
        const bool active = i == state.activeLetter;
        const QString letter(letters[i].letter);
        const double columnWidth = std::max(lm.horizontalAdvance(letter), pm.horizontalAdvance(letters[i].pattern));
        drawTextAt(p, letterFont, active ? QColor(Qt::white) : withOpacity(palette::white, 0.3), letter,
                   x + (columnWidth - lm.horizontalAdvance(letter)) / 2, 0);
        // Line height 1.0 for the pattern: an 11-pixel line, ascent and descent in proportion.
        const double patternTop = lm.height() + 3;
        const double baseline = 11 * pm.ascent() / (pm.ascent() + pm.descent());
        p.setFont(patternFont);
        p.setPen(active ? QColor::fromRgba(c::amber) : withOpacity(c::amber, 0.25));
        p.drawText(QPointF(x + (columnWidth - pm.horizontalAdvance(letters[i].pattern)) / 2, patternTop + baseline),
                   letters[i].pattern);
        x += columnWidth + 10;
    }
    p.restore();
    y += rowHeight * scale;

    // The message at the bottom: at most 3 lines of 1.45 × 11.5, the last cut with an ellipsis;
    // it gives up lines when the card is too low.
    const QFont messageFont = textFont(11.5);
    const double lineHeight = 11.5 * 1.45;
    const QFontMetricsF mm(messageFont);
    std::vector<QString> lines;
    for (const QString &paragraph : kGhostMessage.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, messageFont);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(r.width());
            lines.push_back(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
    }
    // Whole lines that fit between the letter row and the bottom edge: 40 px at 16.675 px a line
    // give 2. A card without room gives 0, also where the difference is negative, and the message
    // is left out.
    const int room = std::max(0, static_cast<int>(std::floor((r.bottom() - y) / lineHeight)));
    const int shown = std::min({static_cast<int>(lines.size()), 3, room});
    // Marked as cut before eliding, so that elidedText() below shortens the line if the ellipsis
    // made it too wide.
    if (shown < static_cast<int>(lines.size()) && shown > 0) lines[shown - 1] += QStringLiteral(" …");
    double top = r.bottom() - shown * lineHeight;
    for (int i = 0; i < shown; ++i, top += lineHeight) {
        const QString text = mm.elidedText(lines[i], Qt::ElideRight, r.width());
        drawTextAt(p, messageFont, withOpacity(palette::white, 0.6), text, r.left(),
                   top + (lineHeight - mm.height()) / 2);
    }
    p.restore();
}

}  // namespace tamsel
