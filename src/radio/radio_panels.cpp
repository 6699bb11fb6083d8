/*
 * Paints the programme and play-history panels and keeps their child widgets, the live dot and the
 * copy buttons, lined up with the painted rows. New data comes in through setShows or setEntries,
 * which return early when nothing shown has changed; otherwise they store it, refresh the
 * accessible texts, place the children, drop the cached picture and ask for a repaint. Row
 * positions are worked out separately for the height, the painting and the child placement, so a
 * changed offset has to agree in all of them. Neither setter resizes its panel: heightFor has to
 * be read again afterwards.
 */
#include "radio/radio_panels.h"

#include "radio/station_view.h"
#include "ui/accessibility.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/painting.h"
#include "ui/effects.h"
#include "ui/keyboard.h"
#include "ui/pulse_layer.h"
#include "ui/theme.h"

#include <QPaintEvent>
#include <QPainter>

namespace tamsel {

namespace {

constexpr qreal kSide = 16;  // margin to the list's edges
constexpr qreal kTitleRow = 20;
constexpr qreal kShowRow = 50;    // "Gerade live" 13, 3, show 18, details 16
constexpr qreal kRowHeight = 52;  // a history row: 10 + label 18 + hint 14 + 10
constexpr qreal kRowGap = 8;

// The icon takes 16 pixels and the gap 8, which is why the title gets 24 less than the row's
// width.
void paintSectionTitle(QPainter &p, qreal x, qreal y, char16_t icon, const QString &title, qreal width) {
    drawIcon(p, QRectF(x, y, 16, kTitleRow), icon, 16, QColor::fromRgba(palette::violet));
    drawElidedText(p, QRectF(x + 16 + 8, y, width - 24, kTitleRow), textFont(12, 700, 4),
                   withOpacity(palette::white, 0.54), title);
}

}  // namespace

// ---- SchedulePanel -----------------------------------------------------------------------------

SchedulePanel::SchedulePanel(QWidget *parent) : QWidget(parent) {
    registerAccessibleRole<SchedulePanel>(QAccessible::Grouping);
    _dot = new PulsingDot(QColor::fromRgba(palette::liveGreen), 6, this);
    // Matches the two empty slots the panel starts with: a first setShows without any show returns
    // early and would not hide the dot.
    _dot->hide();
    setAccessibleName(QStringLiteral("SENDUNGSPLAN"));
}

void SchedulePanel::setShows(const std::optional<ShowSlot> &current, const std::optional<ShowSlot> &next) {
    // Two empty slots are equal, an empty and a filled one are not. A field the panel comes to
    // show must be compared here too, or a change in it alone would not reach the screen.
    const auto same = [](const std::optional<ShowSlot> &a, const std::optional<ShowSlot> &b) {
        if (!a || !b) return !a && !b;
        return a->day == b->day && a->timeStart == b->timeStart && a->timeEnd == b->timeEnd && a->show == b->show &&
               a->host == b->host;
    };
    if (same(current, _current) && same(next, _next)) return;
    _current = current;
    _next = next;
    _dot->setVisible(_current.has_value());
    // The full stop is put in only between two parts, and with no shows the empty text clears the
    // old description.
    QString description;
    if (_current)
        description +=
            QStringLiteral("Gerade live: ") + _current->show + QStringLiteral(", ") + currentShowLine(*_current);
    if (_next) {
        if (!description.isEmpty()) description += QStringLiteral(". ");
        description += QStringLiteral("Als Nächstes: ") + _next->show + QStringLiteral(", ") + nextShowLine(*_next);
    }
    setAccessibleDescription(description);
    // Called directly because new shows need not change the panel's size, so no resize event may
    // follow. The handler does not use its event, which is why null works.
    resizeEvent(nullptr);
    _look.invalidate();
    update();
}

int SchedulePanel::heightFor() const {
    if (isEmpty()) return 0;
    // Padding, title and gap take 48. Both shows give 48 + 62 + 50 + 16 = 176; with only the
    // current one the gap added after it is taken off again, 48 + 62 - 12 + 16 = 114.
    qreal h = 16 + kTitleRow + 12;
    if (_current) h += kShowRow + 12;
    if (_next)
        h += kShowRow;
    else
        h -= 12;
    return static_cast<int>(h + 16);
}

void SchedulePanel::resizeEvent(QResizeEvent *) {
    _look.invalidate();
    // The same first row top (48) as in paintLook. The dot is centred at about x 35, y 54, beside
    // the label line, whatever the size of its widget.
    const qreal y = 16 + kTitleRow + 12;
    _dot->move(static_cast<int>(kSide + 16 + 3 - _dot->width() / 2.0), static_cast<int>(y + 6 - _dot->height() / 2.0));
}

void SchedulePanel::paintEvent(QPaintEvent *event) {
    if (isEmpty()) return;
    _look.paint(this, event->region(), [this](QPainter &p) { paintLook(p); });
}

void SchedulePanel::paintLook(QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the outline of width 1 covers whole pixels instead of
    // blurring over two.
    const QRectF box(kSide + 0.5, 0.5, width() - 2 * kSide - 1, height() - 1);
    p.setBrush(withOpacity(palette::white, 0.04));
    p.setPen(QPen(withOpacity(palette::violet, 0.15), 1));
    p.drawRoundedRect(box, 20, 20);

    const qreal left = kSide + 16;
    const qreal inner = width() - 2 * kSide - 32;
    qreal y = 16;
    paintSectionTitle(p, left, y, icons::calendarToday, QStringLiteral("SENDUNGSPLAN"), inner);
    y += kTitleRow + 12;

    const qreal textLeft = left + 6 + 10;
    const qreal textWidth = inner - 16;
    // One show block: label 13 high, name at y + 16, details at y + 34 and 16 high, so it ends at
    // y + 50, which is kShowRow. y is captured by reference, so moving it on places the next
    // block.
    const auto showLines = [&](const QString &label, const QFont &labelFont, const QColor &labelColour,
                               const ShowSlot &slot, const QString &details) {
        drawElidedText(p, QRectF(textLeft, y, textWidth, 13), labelFont, labelColour, label);
        drawElidedText(p, QRectF(textLeft, y + 16, textWidth, 18), textFont(14, 700), Qt::white, slot.show);
        drawElidedText(p, QRectF(textLeft, y + 34, textWidth, 16), textFont(11), withOpacity(palette::white, 0.5),
                       details);
    };
    if (_current) {
        showLines(QStringLiteral("Gerade live"), textFont(10, 700, 1), QColor::fromRgba(palette::liveGreen), *_current,
                  currentShowLine(*_current));
        y += kShowRow + 12;
    }
    // Without a current show y is still at the first row, so this block moves up to the top.
    if (_next) {
        // The clock icon (size 15) in the same column as the live dot.
        drawIcon(p, QRectF(left - 4.5, y - 2, 15, 15), icons::schedule, 15, withOpacity(palette::white, 0.35));
        showLines(QStringLiteral("ALS NÄCHSTES"), textFont(10, 700, 1), withOpacity(palette::white, 0.38), *_next,
                  nextShowLine(*_next));
    }
}

// ---- HistoryPanel ------------------------------------------------------------------------------

HistoryPanel::HistoryPanel(QWidget *parent) : QWidget(parent) {
    registerAccessibleRole<HistoryPanel>(QAccessible::Grouping);
    setAccessibleName(QStringLiteral("ZULETZT GEHÖRT"));
}

void HistoryPanel::setEntries(const std::vector<TrackPlay> &entries) {
    // Cut before comparing, so a change beyond the last visible row causes no work.
    std::vector<TrackPlay> shown(entries.begin(),
                                 entries.begin() + std::min<std::size_t>(entries.size(), kHistoryRows));
    const auto same = [](const TrackPlay &a, const TrackPlay &b) {
        return a.artist == b.artist && a.title == b.title && a.firstHeard == b.firstHeard && a.lastHeard == b.lastHeard;
    };
    if (shown.size() == _entries.size() && std::equal(shown.begin(), shown.end(), _entries.begin(), same)) return;
    _entries = std::move(shown);
    while (_copyButtons.size() < _entries.size()) {
        auto *button = new IconButton(29, 9, this);
        // The button keeps its row number, not the track, so it copies what the row holds when
        // tapped and can be reused for new entries. The bounds check covers a row that no longer
        // exists.
        const std::size_t index = _copyButtons.size();
        button->setLook({icons::contentCopy, 15, QColor::fromRgba(palette::lightViolet),
                         withOpacity(palette::violet, 0.15), Qt::transparent});
        button->setOnTap([this, index] {
            if (index < _entries.size() && _onCopy) _onCopy(_entries[index].shareText());
        });
        button->show();
        _copyButtons.push_back(button);
    }
    // The buttons are children of the panel and would otherwise stay until it goes. Deleting one
    // also takes it off the panel, so only the pointer here is left to drop.
    while (_copyButtons.size() > _entries.size()) {
        delete _copyButtons.back();
        _copyButtons.pop_back();
    }
    // Named by the track; no description, since how long ago it was heard changes with every poll.
    for (std::size_t i = 0; i < _entries.size(); ++i)
        updateAccessibleName(_copyButtons[i], QStringLiteral("„") + _entries[i].label() + QStringLiteral("“ kopieren"));
    // New buttons join the end of the window's Tab order; they belong where the panel is.
    placeInTabOrder(this, std::vector<QWidget *>(_copyButtons.begin(), _copyButtons.end()));
    // Needed here as well as on a resize: new buttons have no position yet, and the size may stay
    // the same.
    placeButtons();
    _look.invalidate();
    update();
}

int HistoryPanel::heightFor() const {
    if (isEmpty()) return 0;
    // Title and gap take 30, each row 60 including the gap below it, also after the last one:
    // three tracks give 30 + 180 = 210.
    return static_cast<int>(kTitleRow + 10 + _entries.size() * (kRowHeight + kRowGap));
}

void HistoryPanel::resizeEvent(QResizeEvent *) {
    _look.invalidate();
    placeButtons();
}

void HistoryPanel::placeButtons() {
    for (std::size_t i = 0; i < _copyButtons.size(); ++i) {
        // Has to match the row top in paintLook. The second row starts at 30 + 60 = 90 and its
        // button at 90 + 11.5, cut to 101.
        const qreal rowTop = kTitleRow + 10 + i * (kRowHeight + kRowGap);
        _copyButtons[i]->move(static_cast<int>(width() - kSide - 12 - 29),
                              static_cast<int>(rowTop + (kRowHeight - 29) / 2));
    }
}

void HistoryPanel::paintEvent(QPaintEvent *event) {
    if (isEmpty()) return;
    _look.paint(this, event->region(), [this](QPainter &p) { paintLook(p); });
}

void HistoryPanel::paintLook(QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    paintSectionTitle(p, kSide, 0, icons::headphones, QStringLiteral("ZULETZT GEHÖRT"), width() - 2 * kSide);
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        const TrackPlay &entry = _entries[i];
        const qreal top = kTitleRow + 10 + i * (kRowHeight + kRowGap);
        const QRectF box(kSide + 0.5, top + 0.5, width() - 2 * kSide - 1, kRowHeight - 1);
        p.setBrush(withOpacity(palette::white, 0.04));
        p.setPen(QPen(withOpacity(palette::violet, 0.1), 1));
        p.drawRoundedRect(box, 14, 14);
        drawIcon(p, QRectF(kSide + 12, top, 16, kRowHeight), icons::musicNote, 16, QColor::fromRgba(palette::violet));
        const qreal textLeft = kSide + 12 + 16 + 10;
        // Ends the text 10 before the copy button: at width 360 it starts at 54 and is 239 wide,
        // so it stops at 293 and the button begins at 303.
        const qreal textWidth = width() - kSide - 12 - 29 - 10 - textLeft;
        drawElidedText(p, QRectF(textLeft, top + 10, textWidth, 18), textFont(13, 600), Qt::white, entry.label());
        drawElidedText(p, QRectF(textLeft, top + 28, textWidth, 14), textFont(10), withOpacity(palette::white, 0.4),
                       heardForText(entry));
    }
}

}  // namespace tamsel
