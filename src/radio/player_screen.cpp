/*
 * Builds the radio tab: a glow background holds a column of header, mini player bar, audio banner
 * and a scrolling list with the station grid, the schedule and the history. State owns the
 * playback binding, whose change callback is build(); build() reads the binding and the service
 * and pushes the results into the widgets. Taps go the other way, to the binding or to service
 * tasks that run detached, and their results come back through another build(). The widgets must
 * exist before the first build(), and the list content is laid out last because its height follows
 * from what was just set.
 */
#include "radio/player_screen.h"

#include "live/live_radio_service.h"
#include "platform/detached.h"
#include "platform/haptics.h"
#include "radio/mini_player_bar.h"
#include "radio/radio_accessibility.h"
#include "radio/radio_panels.h"
#include "radio/station_card.h"
#include "radio/station_view.h"
#include "ui/accessibility.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/painting.h"
#include "ui/controls/refresh_scroll_area.h"
#include "ui/controls/spinner.h"
#include "ui/controls/tappable.h"
#include "ui/copy_track.h"
#include "ui/effects.h"
#include "ui/frame_clock.h"
#include "ui/notices.h"
#include "ui/pulse_layer.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tamsel {

namespace {

const QString kRefreshError = QStringLiteral("refresh error: ");
const QString kFavouriteError = QStringLiteral("favourite error: ");
const QString kStartError = QStringLiteral("service start error: ");
// The painted boxes of the grid and the bar keep this margin; their widgets reach beyond it by
// their own glow margin.
constexpr int kSide = 16;  // side margin of header, bar and grid inside the column
constexpr int kHeaderHeight = 46;
constexpr int kSectionTitle = 22;
constexpr int kBottomSpace = 86;  // room for the shell's navigation bar

// Only left and width matter to the callers, so the height stays 0. Up to kContentMaxWidth the
// column fills the width; beyond that the spare room is halved, and an odd pixel goes to the
// right: 101 spare pixels give a left edge of 50.
QRect centredColumn(int width) {
    const int w = std::min(width, kContentMaxWidth);
    return {(width - w) / 2, 0, w, 0};
}

// ---- header: icon, brand, listening pill, refresh ----------------------------------------------

class RadioHeader : public QWidget {
public:
    explicit RadioHeader(QWidget *parent) : QWidget(parent) {
        _icon = QPixmap(QStringLiteral(":/assets/icons/app_icon.png"));
        // Without the bundled picture the application's window icon stands in; if that is null
        // too, _icon stays null and paintLook() draws the gradient circle instead.
        if (_icon.isNull() && !QApplication::windowIcon().isNull())
            _icon = QApplication::windowIcon().pixmap(QSize(60, 60));
        _dot = new PulsingDot(QColor::fromRgba(palette::red), 6, this);
        _dot->hide();
        refresh = new IconButton(36, 18, this);
        refresh->setLook({icons::refresh, 18, withOpacity(palette::white, 0.38), Qt::transparent, Qt::transparent});
        refresh->setAccessibleName(QStringLiteral("Aktualisieren"));
        setAccessibleName(QStringLiteral("TAMSEL FM"));
    }

    void setPill(const std::optional<QString> &pill) {
        // build() calls this on every report and notification, so an unchanged text has to leave
        // the cached picture alone.
        if (pill == _pill) return;
        _pill = pill;
        _dot->setVisible(_pill.has_value());
        setAccessibleDescription(_pill.value_or(QString()));
        // The rectangle is measured before the repaint because paintLook() draws the pill from
        // _pillRect. Without a pill the old rectangle stays behind unused, as both place() and
        // paintLook() test _pill first.
        place();
        _look.invalidate();
        update();
    }
    std::optional<QString> pill() const { return _pill; }

    IconButton *refresh;

protected:
    void resizeEvent(QResizeEvent *) override {
        place();
        // The pill is centred on the height and the picture covers the whole header, so a new size
        // makes both out of date.
        _look.invalidate();
    }

    void paintEvent(QPaintEvent *event) override {
        _look.paint(this, event->region(), [this](QPainter &p) { paintLook(p); });
    }

private:
    // Draws what the cache keeps. It depends on the icon, the pill and the size, and the icon is
    // set only in the constructor; anything else drawn here would need its own call to
    // invalidate().
    void paintLook(QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        const qreal cy = height() / 2.0;
        const QRectF iconRect(0, cy - 15, 30, 30);
        QPainterPath circle;
        circle.addEllipse(iconRect);
        if (!_icon.isNull()) {
            // The circular clip must end with the picture, or it would cut off the title and the
            // pill drawn afterwards.
            p.save();
            p.setClipPath(circle, Qt::IntersectClip);
            p.drawPixmap(iconRect, _icon, QRectF(_icon.rect()));
            p.restore();
        } else {
            // Without the picture: the brand's colours with the radio glyph.
            QLinearGradient g(iconRect.topLeft(), iconRect.bottomRight());
            g.setColorAt(0, QColor::fromRgba(palette::violet));
            g.setColorAt(1, QColor::fromRgba(palette::pink));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawPath(circle);
            drawIcon(p, iconRect, icons::radio, 17, Qt::white);
        }

        const QString title = QStringLiteral("TAMSEL FM");
        const QFont font = textFont(15, 800, 6);
        // The gradient runs over the measured text, not the whole header, so the last letter
        // reaches the second colour whatever the header's width.
        const qreal titleWidth = QFontMetricsF(font).horizontalAdvance(title);
        const QRectF titleRect(_titleLeft, 0, titleWidth, height());
        QLinearGradient g(titleRect.topLeft(), titleRect.topRight());
        g.setColorAt(0, QColor::fromRgba(palette::lightViolet));
        g.setColorAt(1, QColor::fromRgba(palette::pink));
        p.setFont(font);
        p.setPen(QPen(QBrush(g), 1));
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);

        if (_pill) {
            p.setBrush(withOpacity(palette::red, 0.15));
            p.setPen(QPen(withOpacity(palette::red, 0.4), 1));
            p.drawRoundedRect(_pillRect.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
            p.setFont(textFont(11, 800));
            p.setPen(QColor::fromRgba(palette::red));
            // The text starts after 10 of padding, the 6 wide dot and a gap of 6. The dot itself
            // is a child widget, so it can pulse without redrawing this picture.
            p.drawText(_pillRect.adjusted(10 + 6 + 6, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, *_pill);
        }
    }

    void place() {
        // Must be the same font and text as in paintLook(), or the pill would overlap the title or
        // drift away from it.
        const QFont font = textFont(15, 800, 6);
        _titleLeft = 30 + 10;
        const qreal titleRight = _titleLeft + QFontMetricsF(font).horizontalAdvance(QStringLiteral("TAMSEL FM"));
        if (_pill) {
            const qreal textWidth = QFontMetricsF(textFont(11, 800)).horizontalAdvance(*_pill);
            // The width adds padding, dot, gap, text and padding: a text 50 wide gives 10 + 6 + 6
            // + 50 + 10 = 82.
            _pillRect = QRectF(titleRight + 12, height() / 2.0 - 13, 10 + 6 + 6 + textWidth + 10, 26);
            // The dot's centre belongs 13 from the pill's left edge, 10 of padding plus half of
            // the 6 wide dot. Half the widget's own size is taken off, so the centre holds even if
            // the widget is larger than the dot.
            _dot->move(static_cast<int>(_pillRect.left() + 10 + 3 - _dot->width() / 2.0),
                       static_cast<int>(_pillRect.center().y() - _dot->height() / 2.0));
        }
        refresh->move(width() - refresh->width(), (height() - refresh->height()) / 2);
    }

    QPixmap _icon;
    PaintCache _look;
    PulsingDot *_dot;
    std::optional<QString> _pill;
    QRectF _pillRect;
    qreal _titleLeft = 40;
};

// ---- the audio status banner -------------------------------------------------------------------

class AudioBanner : public QWidget {
public:
    static constexpr std::chrono::milliseconds kFade{500};

    AudioBanner(std::function<AudioStatus()> status, QWidget *parent) : QWidget(parent), _status(std::move(status)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _ticker = new FrameTicker(this, [this](std::chrono::milliseconds elapsed) {
            // The division is done in double, since whole milliseconds would give 0 until the fade
            // is over. A fade from 1 to 0 stands at 0.5 after 250 ms, and the limit of 1 keeps a
            // late frame from running past the target.
            const double k = std::min(1.0, elapsed.count() / double(kFade.count()));
            _opacity = _from + (_target - _from) * k;
            if (k >= 1) _ticker->stop();
            update();
        });
    }

    // Shown while the status says so, opaque unless the media-session service runs.
    void sync() {
        const AudioStatus status = current();
        const bool show = status.shown;
        const double target = status.serviceOk ? 0.0 : 1.0;
        if (!_synced) {
            // The first sync takes its opacity at once, so a banner does not fade in or out merely
            // because the screen was opened.
            _opacity = _target = target;
        } else if (target != _target) {
            // Starts from the opacity on view, so a change of target during a fade does not jump:
            // turned back at 0.4, it runs from 0.4 to 1.
            _from = _opacity;
            _target = target;
            _ticker->start();
        }
        _synced = true;
        _text = status.text;
        _colour = status.colour.isValid() ? status.colour : QColor::fromRgba(palette::orange);
        // A clear banner is still a visible widget, so its name is emptied to keep a screen reader
        // from reading text that nobody sees.
        updateAccessibleName(this, show && _target > 0 ? _text : QString());
        // Visibility follows shown alone. With the service running the banner paints nothing once
        // it has faded, yet it keeps its row in the column until shown turns false.
        setVisible(show);
        update();
    }
    double opacity() const { return _opacity; }
    // Called (queued) when a repaint finds that the status changed since the last sync: the app
    // root takes the banner down after 6 s and repaints the tabs.
    std::function<void()> onStale;

protected:
    void paintEvent(QPaintEvent *) override {
        const AudioStatus status = current();
        // Compares the status now with what the last sync applied: whether the banner is up, and
        // which opacity it is heading for.
        const bool stale = status.shown != isVisible() || (status.serviceOk ? 0.0 : 1.0) != _target;
        if (stale && !_resyncPosted && onStale) {
            // Further repaints before the queued call runs, such as the frames of a fade, must not
            // queue more builds. The call is queued because a build may hide this widget and move
            // its neighbours, which must not happen in the middle of painting.
            _resyncPosted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    _resyncPosted = false;
                    onStale();
                },
                Qt::QueuedConnection);
        }
        // Comes after the check above, so that a fully clear banner still notices when it is taken
        // down.
        if (_opacity <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Multiplies with the fill's own alpha: halfway through a fade the 0.15 background is
        // drawn at 0.075, while the text is at 0.5.
        p.setOpacity(_opacity);
        QColor fill = _colour;
        fill.setAlphaF(0.15f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        drawElidedText(p, QRectF(rect()).adjusted(12, 0, -12, 0), textFont(12), _colour, _text);
    }

private:
    AudioStatus current() const { return _status ? _status() : AudioStatus{}; }

    std::function<AudioStatus()> _status;
    FrameTicker *_ticker;
    bool _resyncPosted = false;
    bool _synced = false;
    double _opacity = 0;
    double _from = 0;
    double _target = 0;
    QString _text;
    QColor _colour;
};

// ---- the error panel's button and the panel ----------------------------------------------------

class PillButton : public Tappable {
public:
    PillButton(const QString &text, QWidget *parent) : Tappable(parent), _text(text) {
        setAccessibleName(text);
        const qreal w = QFontMetricsF(textFont(13, 600)).horizontalAdvance(text) + 2 * 20;
        // Rounded up so that the text keeps its full measured width: 67.2 of text plus 40 of
        // padding gives 107.2, so the button is 108 wide.
        setFixedSize(static_cast<int>(std::ceil(w)), 40);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(withOpacity(palette::violet, isPressed() ? 0.3 : 0.2));
        p.setPen(QPen(withOpacity(palette::violet, 0.4), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        drawElidedText(p, QRectF(rect()), textFont(13, 600), QColor::fromRgba(palette::lightViolet), _text,
                       Qt::AlignCenter);
        if (showsFocusRing()) paintFocusRing(p, QRectF(rect()), 12);
    }

private:
    QString _text;
};

// Shown in place of the grid when there are no stations and none are loading. The panel paints its
// icon and text itself; only the retry button is a child, with its action set by the screen.
class ErrorPanel : public QWidget {
public:
    // From the top: space, icon, gap, text, gap, button, space, 218 in all. resizeEvent() and
    // paintEvent() repeat the parts, so a change here has to be made there too; the button starts
    // at 134 and ends at 174, leaving 44 below.
    static constexpr int kHeight = 44 + 44 + 12 + 18 + 16 + 40 + 44;

    explicit ErrorPanel(QWidget *parent) : QWidget(parent) {
        retry = new PillButton(QStringLiteral("Erneut versuchen"), this);
        setAccessibleName(QStringLiteral("Sender konnten nicht geladen werden"));
    }
    PillButton *retry;

protected:
    void resizeEvent(QResizeEvent *) override { retry->move((width() - retry->width()) / 2, 44 + 44 + 12 + 18 + 16); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        drawIcon(p, QRectF(0, 44, width(), 44), icons::wifiOff, 44, withOpacity(palette::white, 0.15));
        drawElidedText(p, QRectF(0, 44 + 44 + 12, width(), 18), textFont(13), withOpacity(palette::white, 0.4),
                       QStringLiteral("Sender konnten nicht geladen werden"), Qt::AlignCenter);
    }
};

// ---- the scrolling list's content --------------------------------------------------------------

class ListContent : public QWidget {
public:
    // The panels begin without data. build() fills them and then calls relayout(), which decides
    // their places and which of them are visible.
    explicit ListContent(QWidget *parent) : QWidget(parent) {
        spinner = new Spinner(36, 3, QColor::fromRgba(palette::violet), this);
        spinner->setAccessibleName(QStringLiteral("Lädt"));
        error = new ErrorPanel(this);
        grid = new StationGrid(this);
        schedule = new SchedulePanel(this);
        history = new HistoryPanel(this);
        setAccessibleName(QStringLiteral("DEINE SENDER"));
    }

    enum class Body { loading, error, grid };

    // Only stores the choice; the spinner, the error panel and the grid change over in the next
    // relayout().
    void setBody(Body body) { _body = body; }
    void setLiveCount(const std::optional<QString> &count) {
        if (count == _liveCount) return;
        _liveCount = count;
        setAccessibleDescription(count.value_or(QString()));
        _title.invalidate();
        // The count lies in the title row, so only that row is repainted, not the whole tall
        // content.
        update(_titleRect);
    }

    // Places every row for the list's width and takes the height they need.
    void relayout(int width) {
        const QRect column = centredColumn(width);
        const int left = column.left();
        int y = 8;
        // Kept to tell at the end whether the title has moved.
        const QRect paintedTitle = _titleRect;
        // The rows below start at 8 + 22 + 12 = 42. With the error panel and two empty panels the
        // total is 42 + 218 + 18 + 0 + 16 + 0 + 86 = 380.
        _titleRect = QRect(left + kSide, y, column.width() - 2 * kSide, kSectionTitle);
        y += kSectionTitle + 12;

        spinner->setVisible(_body == Body::loading);
        error->setVisible(_body == Body::error);
        grid->setVisible(_body == Body::grid);
        switch (_body) {
            case Body::loading:
                spinner->move(left + (column.width() - spinner->width()) / 2, y + 44);
                y += 44 + spinner->height() + 44;
                break;
            case Body::error:
                error->setGeometry(left + kSide, y, column.width() - 2 * kSide, ErrorPanel::kHeight);
                y += ErrorPanel::kHeight;
                break;
            case Body::grid: {
                const int gridWidth = column.width() - 2 * kSide;
                // The grid says how tall it is for this width, so it must be asked before its
                // geometry is set.
                const int h = grid->layoutFor(gridWidth);
                const int m = StationGrid::kGlowMargin;
                // The widget is larger than the cards by the glow margin on each side, because a
                // widget cannot paint outside its own rectangle. y moves on by the cards' height
                // alone, so the margin overlaps the neighbouring rows and adds no space.
                grid->setGeometry(left + kSide - m, y - m, gridWidth + 2 * m, h + 2 * m);
                y += h;
                break;
            }
        }

        y += 18;
        const int sh = schedule->heightFor();
        schedule->setGeometry(left, y, column.width(), sh);
        // A panel without height is hidden, but the gaps around it stay.
        schedule->setVisible(sh > 0);
        y += sh;
        y += 16;
        const int hh = history->heightFor();
        history->setGeometry(left, y, column.width(), hh);
        history->setVisible(hh > 0);
        y += hh;
        y += kBottomSpace;
        // The fixed size is what gives the scroll area its scrolling range, so it must be set
        // again whenever a row's height changes.
        setFixedSize(width, y);
        // A moved or resized title needs a new picture, and its old place has to be cleared as
        // well, hence the full update.
        if (_titleRect != paintedTitle) {
            _title.invalidate();
            update();
        }
    }

    Spinner *spinner;
    ErrorPanel *error;
    StationGrid *grid;
    SchedulePanel *schedule;
    HistoryPanel *history;

protected:
    // The section title, kept as a picture: only its row is painted (the list's content is as tall
    // as all the cards and panels, most of which lie elsewhere).
    void paintEvent(QPaintEvent *event) override {
        const QRegion exposed = event->region() & _titleRect;
        // Scrolling mostly exposes other parts of the content, and those need no title work.
        if (exposed.isEmpty()) return;
        _title.paint(
            this, exposed, [this](QPainter &p) { paintTitle(p); }, _titleRect);
    }

private:
    void paintTitle(QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(_titleRect);
        drawIcon(p, QRectF(r.left(), r.top(), 16, r.height()), icons::libraryMusic, 16,
                 QColor::fromRgba(palette::violet));
        qreal countWidth = 0;
        if (_liveCount) {
            const QFont font = textFont(11, 600);
            // The count is measured first and the title gets the rest. In a row 400 wide, a count
            // of 60 takes 62, which leaves 400 - 24 - 62 - 8 = 306 for the title before it is
            // shortened.
            countWidth = QFontMetricsF(font).horizontalAdvance(*_liveCount) + 2;
            drawElidedText(p, QRectF(r.right() - countWidth, r.top(), countWidth, r.height()), font,
                           withOpacity(palette::liveGreen, 0.8), *_liveCount, Qt::AlignRight | Qt::AlignVCenter);
        }
        drawElidedText(p, QRectF(r.left() + 24, r.top(), r.width() - 24 - countWidth - 8, r.height()),
                       textFont(12, 700, 4), withOpacity(palette::white, 0.54), QStringLiteral("DEINE SENDER"));
    }

    Body _body = Body::loading;
    std::optional<QString> _liveCount;
    QRect _titleRect;
    PaintCache _title;
};

// ---- the column over the glow: header, bar, banner, list --------------------------------------

class RadioColumn : public QWidget {
public:
    explicit RadioColumn(QWidget *parent) : QWidget(parent) {}
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *) override {
        // Resizes can arrive while the widgets are still being built, before the screen has set
        // its callback.
        if (onResize) onResize();
    }
};

}  // namespace

// Holds the binding and plain pointers to the widgets, which belong to the screen through their Qt
// parents and are not deleted here.
struct PlayerScreen::State {
    PlayerScreen *q;
    std::function<void()> onOpenWeather;
    PlaybackBinding playback;
    PlaybackAnnouncer _announcer;  // reads out the station that starts playing

    AnimatedGlowBackground *background = nullptr;
    RadioColumn *column = nullptr;
    RadioHeader *header = nullptr;
    MiniPlayerBar *bar = nullptr;
    AudioBanner *banner = nullptr;
    RefreshScrollArea *list = nullptr;
    ListContent *content = nullptr;

    // The binding's callback leads to build(), which uses the widget pointers without testing
    // them. They are null until buildWidgets() has run, so the binding must not be started before
    // that.
    State(PlayerScreen *screen, LiveRadioService &service, AudioLink audio, std::function<void()> weather)
        : q(screen),
          onOpenWeather(std::move(weather)),
          playback(service, std::move(audio), ReportMapping::withWantPlaying, screen, [this] { build(); }) {}

    LiveRadioService &service() const { return playback.service(); }

    void buildWidgets() {
        auto *layout = new QVBoxLayout(q);
        layout->setContentsMargins(0, 0, 0, 0);
        background = new AnimatedGlowBackground(q);
        layout->addWidget(background);
        column = new RadioColumn(background);
        background->setChild(column);

        header = new RadioHeader(column);
        header->refresh->setOnTap([this] {
            haptic(HapticKind::selection);
            runDetached(service().refresh(), kRefreshError);
        });
        bar = new MiniPlayerBar(service(), playback.audio(), column);
        banner = new AudioBanner(playback.audio().status, column);
        list = new RefreshScrollArea(service().scheduler(), column);
        list->setAccessibleName(QStringLiteral("DEINE SENDER"));
        content = new ListContent(list);
        list->setWidget(content);
        content->grid->setViewport(list->viewport());
        // The style sheet below selects the viewport by this name; if the two differ, the viewport
        // loses its transparent background and may cover the glow.
        list->viewport()->setObjectName(QStringLiteral("radioListViewport"));
        list->setOnViewportWidth([this](int width) { content->relayout(width); });
        // Hands the task to the list instead of detaching it as the header's button does, so the
        // list can tell when the refresh is over.
        list->setOnRefresh([this]() -> QCoro::Task<> { return service().refresh(); });
        list->setStyleSheet(QStringLiteral(
            "QScrollArea, QWidget#radioListViewport { background: transparent; }"
            "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
            "QScrollBar::handle:vertical { background: rgba(255,255,255,40); border-radius: 3px; min-height: 30px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
        list->viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        // The live dots of the header, the cards and the schedule: one widget paints them all, over
        // the list and under the mini player's glow (the bar is raised above it).
        PulseLayer::installOn(column);

        content->grid->setOnCardTap([this](const QString &id) { playback.playStationById(id); });
        content->grid->setOnHeart(
            [this](const QString &id) { runDetached(service().toggleFavourite(id), kFavouriteError); });
        content->grid->extrasTile()->setOnTap([this] {
            // The weather callback may be empty; a tap on the tile then does nothing.
            if (onOpenWeather) onOpenWeather();
        });
        content->error->retry->setOnTap([this] { runDetached(service().refresh(), kRefreshError); });
        content->history->setOnCopy([this](const QString &text) { copyTrack(q, text); });
        // Set after the header, bar, banner and list exist, since layoutColumn() uses all four.
        column->onResize = [this] { layoutColumn(); };
        banner->onStale = [this] { build(); };
    }

    // With B for the bar's box height, the bar's box starts at 10 + 46 + 6 = 62 and the list at 66
    // + B, or at 106 + B while the banner takes its 8 + 32.
    void layoutColumn() {
        const int width = column->width();
        // Aligned with the list's content, which keeps room for the scroll bar on the right.
        const QRect c = centredColumn(std::max(0, width - RefreshScrollArea::kScrollBarWidth));
        int y = 10;
        header->setGeometry(c.left() + kSide, y, c.width() - 2 * kSide, kHeaderHeight);
        y += kHeaderHeight + 6;
        const int m = MiniPlayerBar::kGlowMargin;
        bar->setGeometry(c.left() + kSide - m, y - m, c.width() - 2 * kSide + 2 * m, MiniPlayerBar::kBoxHeight + 2 * m);
        y += MiniPlayerBar::kBoxHeight;
        // Asks whether the banner would show within the column, which also holds while the whole
        // tab is hidden; isVisible() would drop its row then.
        if (banner->isVisibleTo(column)) {
            y += 8;
            banner->setGeometry(c.left() + kSide, y, c.width() - 2 * kSide, 32);
            y += 32;
        }
        y += 4;
        // The list takes the full width, not just the centred column, so it also scrolls from the
        // side margins. In a very low window its height stops at 0.
        list->setGeometry(0, y, width, std::max(0, column->height() - y));
        bar->raise();  // its glow lies over the list's top edge
    }

    // One full pass from the state of service and binding to the widgets. It may run at any time
    // and repeatedly, because it reads everything anew and the setters for pill and live count
    // ignore equal values.
    void build() {
        playback.follow();
        // Read after follow(), which may replay a report and run a nested build(); this outer pass
        // then continues with the new state instead of overwriting it with an old one.
        const PlayState playState = playback.playState();
        const LiveRadioService &service = playback.service();
        _announcer.update(q, playState, playback.current());
        header->setPill(headerPillText(playState, service.totalListeners()));

        const bool bannerWasShown = banner->isVisibleTo(column);
        banner->sync();
        // The banner's row shifts the list, so the column is laid out again only when the row
        // appears or goes, not on every report.
        if (banner->isVisibleTo(column) != bannerWasShown) layoutColumn();

        const auto &stations = service.stations();
        const StatusLookup lookup = [&service](const QString &id) { return service.findStatus(id); };
        content->setLiveCount(liveCountText(stations, lookup, service.statusesLoaded()));
        if (stations.empty()) {
            // An empty list counts as an error once loading is over, whatever the reason it is
            // empty.
            content->setBody(service.loading() ? ListContent::Body::loading : ListContent::Body::error);
        } else {
            content->setBody(ListContent::Body::grid);
            // Views are made for the cards that exist, now and as the list scrolls.
            content->grid->setStations(
                stations, [&service, selected = service.selectedId(), favourite = service.favouriteId(), playState,
                           loaded = service.statusesLoaded()](const Station &station) {
                    // Selection, favourite, play state and the loaded flag are copies from this
                    // build, while the status is looked up when the view is made. The function
                    // outlives this call; its service reference stays valid because it refers to
                    // the service itself, not to a local. Changed copies reach the cards through
                    // the next build().
                    return cardView(station, service.findStatus(station.id), selected, favourite, playState, loaded);
                });
        }

        content->schedule->setShows(service.currentShow(), service.nextShow());
        // The history belongs to the station this screen last played or saw selected, else to the
        // service's selection. With neither, the panel gets an empty list.
        const std::optional<Station> historyStation = playback.current();
        content->history->setEntries(historyStation ? service.historyOf(historyStation->id) : std::vector<TrackPlay>{});
        // Last, because the heights of grid, schedule and history depend on what was set above.
        // The scroll bar's width is taken off as in layoutColumn(), which keeps the header and the
        // cards in line.
        content->relayout(std::max(0, list->width() - RefreshScrollArea::kScrollBarWidth));
    }
};

PlayerScreen::PlayerScreen(LiveRadioService &service, AudioLink audio, std::function<void()> onOpenWeather,
                           QWidget *parent)
    : QWidget(parent), _d(std::make_unique<State>(this, service, std::move(audio), std::move(onOpenWeather))) {
    // Comes before anything that can report, since each report leads to a build() on these
    // widgets.
    _d->buildWidgets();

    // Start-up, in order: the play test for the history, the listener, the service, the player.
    service.setIsPlaying(_d->playback.isPlayingTest());
    // Both switches have to be set before start(). The radio tab takes both roles: its grid order
    // decides what next and previous mean, and it alone tells of a refused stream.
    _d->playback.answerSkips();
    _d->playback.tellRefusals();
    _d->playback.start();
    runDetached(service.start(), kStartError);
    // Fills the widgets with what is known so far and, through follow(), makes the first
    // subscription to the player's reports.
    _d->build();
}

// Defined here, where State is complete, as its deletion requires. Members go before the QWidget
// base deletes the child widgets, so the binding's subscriptions end while the widgets still
// exist.
PlayerScreen::~PlayerScreen() = default;

// Also follows the audio handler anew, so a handler replaced during start-up is picked up here.
void PlayerScreen::rebuild() { _d->build(); }
void PlayerScreen::playStationById(const QString &id) { _d->playback.playStationById(id); }
PlayState PlayerScreen::playState() const { return _d->playback.playState(); }
// This and the two accessors below give out widgets the screen owns; the pointers are good only as
// long as the screen lives.
MiniPlayerBar *PlayerScreen::miniPlayer() const { return _d->bar; }
StationGrid *PlayerScreen::grid() const { return _d->content->grid; }
RefreshScrollArea *PlayerScreen::list() const { return _d->list; }

}  // namespace tamsel
