/*
 * Paints the form fields, the send button, the link box and the request list, and keeps their
 * state. The input boxes are drawn by the widgets themselves with transparent Qt editors laid on
 * top, so a change of focus or lock has to repaint the widget around the editor. The list works in
 * two steps: setState() takes the records and sets up the cards, then relayout() gives them their
 * places. requestCardHeight() and layoutRequestList() work out sizes ahead of painting, so their
 * sums and those of the paint methods have to stay alike.
 */
#include "requests/request_widgets.h"

#include "requests/request_form.h"
#include "ui/accessibility.h"
#include "ui/controls/painting.h"
#include "ui/frame_clock.h"
#include "ui/keyboard.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tamsel {

using namespace requestLayout;

namespace {

namespace glyph {
constexpr char16_t person = 0xE7FD;
constexpr char16_t lock = 0xE897;
constexpr char16_t link = 0xE157;
constexpr char16_t search = 0xE8B6;
constexpr char16_t accessTime = 0xE192;
}  // namespace glyph

constexpr QRgb kLinkGreen = 0xFF1DB954;
constexpr qreal kFieldRadius = 12;
constexpr int kIconSlot = 48;  // room for the icon at the start of a field
constexpr int kLockSlot = 44;  // room for the lock at the end of a locked field
// 16.8 pixels for the 12 pixel message font.
constexpr qreal kMessageLineHeight = 12 * 1.4;

// The field's name for assistive technology: its label without the required mark.
QString spokenLabel(const QString &label) {
    QString name = label;
    name.remove(u'*');
    return name.trimmed();
}

// Text fields over the painted boxes: no frame, no fill of their own.
void styleEditor(QWidget *editor, qreal pixelSize) {
    editor->setFont(textFont(pixelSize));
    editor->setAutoFillBackground(false);
    QPalette pal = editor->palette();
    // A transparent base lets the box painted by the widget underneath show through.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::PlaceholderText, withOpacity(palette::white, 0.38));
    pal.setColor(QPalette::Highlight, withOpacity(palette::violet, 0.6));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    editor->setPalette(pal);
    // The platform style may fill a line edit's panel whatever the palette says.
    editor->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
}

// Lays the message out wrapped at width, with the message's line height; returns its height.
qreal layoutMessage(QTextLayout &layout, qreal width) {
    layout.setFont(textFont(12));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // Half of what the line height has over the font's own height, so each line sits in the middle
    // of its 16.8 pixels; a font 14 high is moved down by 1.4.
    const qreal ascentPad = (kMessageLineHeight - QFontMetricsF(textFont(12)).height()) / 2;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width has to be set before the next createLine(), because it decides where this line
        // breaks and so where the next one starts.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + ascentPad));
        // Advances by the fixed line height, not the font's, so three lines give 50.4 whatever the
        // font measures.
        y += kMessageLineHeight;
    }
    layout.endLayout();
    return y;
}

// The row heights are used by requestCardHeight() and RequestCard::paintEvent(), the heading
// height and spinner size by layoutRequestList() and RequestListView. A change here moves both the
// measured and the painted side together.
constexpr int kCardRow1 = 20;
constexpr int kCardRow2 = 16;
constexpr int kHeadingHeight = 18;
constexpr int kSpinnerSize = 36;

// Joins what the card shows below its title into one spoken line and leaves out empty parts: an
// approved request without name or message, five minutes old, gives "Genehmigt, vor 5 Min.".
QString cardDescription(const SongRequest &r, const QDateTime &now) {
    QStringList parts{statusChip(r.status).label};
    if (!r.requester.isEmpty()) parts << QStringLiteral("von ") + r.requester;
    if (auto when = relativeTime(r.createdAt, now)) parts << *when;
    if (!r.message.isEmpty()) parts << shownMessage(r.message);
    return parts.join(QStringLiteral(", "));
}

}  // namespace

// ---- FormField ---------------------------------------------------------------------------------

FormField::FormField(const QString &label, char16_t icon, int maxLines, QWidget *parent)
    : QWidget(parent), _label(label), _icon(icon), _maxLines(std::max(1, maxLines)) {
    // Only one of the two editors is created, and the other methods choose between them by testing
    // _line. A maxLines of 0 or less was raised to 1 above and so gives a line edit.
    if (_maxLines == 1) {
        _line = new QLineEdit(this);
        _line->setFrame(false);
        _line->setPlaceholderText(label);
        styleEditor(_line, 14);
        // textEdited comes only from the user's typing, so setText() on a one-line field emits no
        // edited() and needs no guard.
        connect(_line, &QLineEdit::textEdited, this, &FormField::edited);
    } else {
        _multi = new QPlainTextEdit(this);
        _multi->setFrameShape(QFrame::NoFrame);
        _multi->setPlaceholderText(label);
        // Tab moves on to the next field instead of typing a tab character.
        _multi->setTabChangesFocus(true);
        _multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _multi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _multi->viewport()->setAutoFillBackground(false);
        // Without the document's own margin the text starts exactly at the corner where
        // placeEditor() puts the editor.
        _multi->document()->setDocumentMargin(0);
        styleEditor(_multi, 14);
        // textChanged also fires for setPlainText(), so _settingText keeps changes made by the
        // program from going out as edits.
        connect(_multi, &QPlainTextEdit::textChanged, this, [this] {
            if (!_settingText) emit edited(_multi->toPlainText());
        });
    }
    editor()->setAccessibleName(spokenLabel(label));
    applyLook();
    // The focus outline belongs to this widget, but the focus goes to its child editor, so the
    // field listens for the change and repaints itself.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (old == editor() || now == editor()) update();
    });
    setFixedHeight(preferredHeight());
    placeEditor();
}

QWidget *FormField::editor() const { return _line ? static_cast<QWidget *>(_line) : _multi; }

QString FormField::text() const { return _line ? _line->text() : _multi->toPlainText(); }

void FormField::setText(const QString &text) {
    // Setting the same text again would move the cursor and drop the undo history, so an unchanged
    // text leaves the editor alone.
    if (this->text() == text) return;
    _settingText = true;
    if (_line) {
        _line->setText(text);
    } else {
        _multi->setPlainText(text);
    }
    _settingText = false;
}

void FormField::setLocked(bool locked) {
    if (_locked == locked) return;
    _locked = locked;
    applyLook();
    // The lock icon needs more room at the right end than the plain margin, so the editor gets
    // narrower or wider with the lock.
    placeEditor();
    update();
}

void FormField::applyLook() {
    QWidget *e = editor();
    QPalette pal = e->palette();
    pal.setColor(QPalette::Text, _locked ? withOpacity(palette::white, 0.24) : QColor(Qt::white));
    e->setPalette(pal);
    // A locked field is skipped by Tab and by clicks; read-only alone would still let it take the
    // focus.
    e->setFocusPolicy(_locked ? Qt::NoFocus : Qt::StrongFocus);
    if (_line) {
        _line->setReadOnly(_locked);
        _line->setPlaceholderText(_locked ? QString() : _label);
    } else {
        _multi->setReadOnly(_locked);
        _multi->setPlaceholderText(_locked ? QString() : _label);
    }
    // Qt's accessibility has no required or invalid state: the description says both.
    QStringList description;
    // An error takes the place of "Pflichtfeld", while the lock is added to either: a locked
    // required field without an error reads "Pflichtfeld, gesperrt, aus dem Link übernommen".
    if (_error) {
        description << QStringLiteral("ungültig: ") + *_error;
    } else if (_label.contains(QLatin1Char('*'))) {
        description << QStringLiteral("Pflichtfeld");
    }
    if (_locked) description << QStringLiteral("gesperrt, aus dem Link übernommen");
    updateAccessibleDescription(e, description.join(QStringLiteral(", ")));
}

void FormField::setError(const std::optional<QString> &error) {
    if (_error == error) return;
    _error = error;
    // Only the row under the box comes or goes. boxHeight() leaves the error out, so the editor
    // keeps its place and needs no placeEditor().
    setFixedHeight(preferredHeight());
    // Run again for the accessible description, which names the error.
    applyLook();
    update();
}

// The first line brings the full field height with its padding; each further line adds only its
// line height.
int FormField::boxHeight() const { return kFieldHeight + (_maxLines - 1) * kFieldLineHeight; }

int FormField::preferredHeight() const { return boxHeight() + (_error ? kErrorRow : 0); }

void FormField::placeEditor() {
    const int right = _locked ? kLockSlot : 14;
    // At a width of 300 the editor gets 300 - 48 - 14 = 238, and 300 - 48 - 44 = 208 when locked.
    // A very narrow field gives 0, not a negative width.
    const int w = std::max(0, width() - kIconSlot - right);
    if (_line) {
        _line->setGeometry(kIconSlot, 0, w, boxHeight());
    } else {
        // The first line sits where a one-line field's text sits.
        const int top = (kFieldHeight - kFieldLineHeight) / 2;
        // Taking top off at both ends leaves _maxLines times kFieldLineHeight, one pixel more when
        // the slack is odd, so all the lines fit without scrolling.
        _multi->setGeometry(kIconSlot, top, w, boxHeight() - 2 * top);
    }
}

void FormField::resizeEvent(QResizeEvent *) { placeEditor(); }

void FormField::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts a 1 pixel outline on pixel centres, where it stays sharp under
    // antialiasing.
    const QRectF box(0.5, 0.5, width() - 1.0, boxHeight() - 1.0);
    p.setBrush(withOpacity(palette::white, _locked ? 0.02 : 0.05));
    const bool focused = editor()->hasFocus();
    // The lock is tested before the focus, as an editor that was focused when it got locked may
    // still hold the focus.
    if (_locked) {
        p.setPen(QPen(withOpacity(palette::liveGreen, 0.15), 1));
    } else if (focused) {
        p.setPen(QPen(withOpacity(palette::violet, 0.7), 1.5));
    } else {
        p.setPen(Qt::NoPen);
    }
    p.drawRoundedRect(box, kFieldRadius, kFieldRadius);
    const QRectF iconRect(0, 0, kIconSlot, kFieldHeight);
    drawIcon(p, iconRect.adjusted(4, 0, 0, 0), _icon, 20,
             withOpacity(palette::white, _locked ? 0.24 : (focused ? 0.7 : 0.4)));
    if (_locked)
        drawIcon(p, QRectF(width() - kLockSlot, 0, kLockSlot - 8, kFieldHeight), glyph::lock, 18,
                 withOpacity(palette::liveGreen, 0.5));
    if (_error)
        drawElidedText(p, QRectF(14, boxHeight() + 4, width() - 28, kErrorRow - 6), textFont(12),
                       QColor::fromRgba(kFieldErrorColor), *_error);
}

// ---- SendButton --------------------------------------------------------------------------------

SendButton::SendButton(QWidget *parent) : Tappable(parent) {
    setAccessibleName(QStringLiteral("Request senden"));
    _spinner = new Spinner(20, 2, Qt::white, this);
    _spinner->hide();
    // _look runs from 0 (idle) to 1 (busy) in a straight line over kChange. The ticker stops
    // itself once k reaches 1, when _look is exactly on its target.
    _ticker = new FrameTicker(this, [this](std::chrono::milliseconds elapsed) {
        const double k = std::min(1.0, elapsed.count() / double(kChange.count()));
        const double target = _busy ? 1.0 : 0.0;
        _look = _from + (target - _from) * k;
        if (k >= 1) _ticker->stop();
        update();
    });
}

void SendButton::setBusy(bool busy) {
    if (_busy == busy) return;
    _busy = busy;
    // No second tap gets through while a request is being sent.
    setTappable(!busy);
    _spinner->setVisible(busy);
    updateAccessibleDescription(this, busy ? QStringLiteral("wird gesendet") : QString());
    // Starting from the current look keeps a change that is turned round midway from jumping:
    // going back from 0.4, it shows 0.2 at half time.
    _from = _look;
    if (isVisible()) {
        _ticker->start();
    } else {
        // A hidden button needs no frames, so it takes its final look at once.
        _look = busy ? 1.0 : 0.0;
    }
    update();
}

// The painted box is smaller than the widget by the shadow margin on each side, because the glow
// would otherwise be clipped at the widget's edge. hitTest() uses the same box, so the margin does
// not react to taps.
QRectF SendButton::boxRect() const {
    return QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

bool SendButton::hitTest(const QPointF &pos) const { return boxRect().contains(pos); }

void SendButton::resizeEvent(QResizeEvent *) {
    const QPointF c = boxRect().center();
    _spinner->move(static_cast<int>(c.x() - _spinner->width() / 2.0),
                   static_cast<int>(c.y() - _spinner->height() / 2.0));
}

void SendButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    constexpr qreal radius = 14;
    // Both looks are painted over each other while one fades into the other: at _look 0.3 the
    // violet button has opacity 0.7 and the grey box 0.3.
    const double idle = 1.0 - _look;
    if (idle > 0) {
        // The glow is painted before setOpacity(), so its fade is multiplied into its colour: 0.35
        // * 0.7 = 0.245 at _look 0.3.
        paintBoxGlow(p, box.translated(0, 4), radius, withOpacity(palette::violet, 0.35 * idle), 14, 0);
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, QColor::fromRgba(palette::violet));
        g.setColorAt(1, QColor::fromRgba(palette::lightViolet));
        p.setOpacity(idle);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(box, radius, radius);
        if (isPressed()) {
            p.setBrush(withOpacity(palette::white, 0.12));
            p.drawRoundedRect(box, radius, radius);
        }
        drawElidedText(p, box, textFont(15, 600), Qt::white, QStringLiteral("Request senden"), Qt::AlignCenter);
    }
    if (_look > 0) {
        p.setOpacity(_look);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette::white, 0.1));
        p.drawRoundedRect(box, radius, radius);
    }
    // Back to full strength, or the focus ring would fade along with the box.
    p.setOpacity(1);
    // Around the box, on the page's dark ground: on the light fill the ring could hardly be seen.
    if (showsFocusRing()) paintFocusRing(p, box.adjusted(-4, -4, 4, 4), radius + 4);
}

// ---- LinkBox -----------------------------------------------------------------------------------

namespace {
constexpr int kLinkPad = 20;
// 20 of padding, the 18 high title row and a gap of 12 put the field and the button at y = 50.
constexpr int kLinkRowTop = kLinkPad + 18 + 12;
constexpr int kLinkRow = 48;
const QString kLinkPlaceholder = QStringLiteral("https://open.spotify.com/track/...");
}  // namespace

LinkBox::LinkBox(QWidget *parent) : QWidget(parent) {
    registerAccessibleRole<LinkBox>(QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Spotify-Link (optional)"));
    _field = new QLineEdit(this);
    _field->setFrame(false);
    styleEditor(_field, 14);
    _field->setAccessibleName(QStringLiteral("Spotify-Link (optional)"));
    // The line edit has no placeholder of its own to read out, so the painted hint is given as its
    // description.
    _field->setAccessibleDescription(kLinkPlaceholder);
    // The hint is painted by the box: smaller and dimmer than typed text.
    connect(_field, &QLineEdit::textChanged, this, [this] { update(); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (old == _field || now == _field) update();
    });
    _search = new IconButton(kLinkRow, 12, this);
    _search->setAccessibleName(QStringLiteral("Link suchen"));
    // As a child of the button the spinner lies on top of it and moves along with it.
    _spinner = new Spinner(18, 2, QColor::fromRgba(kLinkGreen), _search);
    _spinner->move((kLinkRow - _spinner->width()) / 2, (kLinkRow - _spinner->height()) / 2);
    _spinner->hide();
    // setResolving() returns early when nothing changes, so the flag is set to the opposite first
    // to make the call below apply the idle look.
    _resolving = true;
    setResolving(false);
}

void LinkBox::setResolving(bool resolving) {
    if (_resolving == resolving) return;
    _resolving = resolving;
    if (resolving) {
        _search->setLook({glyph::search, 22, Qt::transparent, withOpacity(palette::white, 0.05), Qt::transparent});
    } else {
        _search->setLook(
            {glyph::search, 22, QColor::fromRgba(kLinkGreen), withOpacity(kLinkGreen, 0.2), Qt::transparent});
    }
    // While a lookup runs the button takes no taps, so it cannot start another one.
    _search->setTappable(!resolving);
    _spinner->setVisible(resolving);
    updateAccessibleDescription(_search, resolving ? QStringLiteral("sucht") : QString());
}

void LinkBox::resizeEvent(QResizeEvent *) {
    // The same sum stands in paintEvent() and both have to agree. At a width of 340 the box is 340
    // - 40 - 10 - 48 = 242 wide, the editor inside it 214, and the button starts at 272, 10 after
    // the box.
    const int fieldWidth = std::max(0, width() - 2 * kLinkPad - 10 - kLinkRow);
    _field->setGeometry(kLinkPad + 14, kLinkRowTop, std::max(0, fieldWidth - 28), kLinkRow);
    _search->move(width() - kLinkPad - kLinkRow, kLinkRowTop);
}

void LinkBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(withOpacity(palette::white, 0.03));
    p.setPen(QPen(withOpacity(kLinkGreen, 0.3), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);

    drawIcon(p, QRectF(kLinkPad, kLinkPad, 18, 18), glyph::link, 18, QColor::fromRgba(kLinkGreen));
    drawElidedText(p, QRectF(kLinkPad + 18 + 8, kLinkPad, width() - 2 * kLinkPad - 26, 18), textFont(13, 500),
                   withOpacity(palette::white, 0.7), QStringLiteral("Spotify-Link (optional)"));

    const int fieldWidth = std::max(0, width() - 2 * kLinkPad - 10 - kLinkRow);
    const QRectF field(kLinkPad + 0.5, kLinkRowTop + 0.5, fieldWidth - 1.0, kLinkRow - 1.0);
    p.setBrush(withOpacity(palette::white, 0.05));
    p.setPen(_field->hasFocus() ? QPen(withOpacity(kLinkGreen, 0.7), 1.5) : QPen(Qt::NoPen));
    p.drawRoundedRect(field, kFieldRadius, kFieldRadius);
    // Depends on the repaint at each textChanged, so the hint goes with the first character and
    // comes back when the field is emptied.
    if (_field->text().isEmpty())
        drawElidedText(p, QRectF(kLinkPad + 16, kLinkRowTop, fieldWidth - 30, kLinkRow), textFont(13),
                       withOpacity(palette::white, 0.3), kLinkPlaceholder);
}

// ---- the request list --------------------------------------------------------------------------

int requestCardHeight(const SongRequest &request, int width) {
    // Adds up what RequestCard::paintEvent() draws, step by step: without a message 20 + 6 + 16 =
    // 42 plus the padding above and below. If the two differ, cards end too early or leave a gap.
    int h = kCardPadding + kCardRow1 + 6 + kCardRow2;
    if (!request.message.isEmpty()) {
        QTextLayout layout(shownMessage(request.message));
        // The text width and the rounding up match paintEvent(). A message of two lines takes
        // 33.6, rounded up to 34, and so adds 8 + 10 + 34 + 10 = 62.
        h += 8 + 10 + static_cast<int>(std::ceil(layoutMessage(layout, width - 2 * kCardPadding - 20))) + 10;
    }
    return h + kCardPadding;
}

RequestListLayout layoutRequestList(bool loading, const std::vector<SongRequest> &requests, int width) {
    RequestListLayout layout;
    // Loading goes first, so records still held from before do not show while a new load runs.
    if (loading) {
        layout.body = RequestListLayout::loading;
        // 116: the spinner with 40 above and below, where relayout() places it.
        layout.height = 40 + kSpinnerSize + 40;
        return layout;
    }
    if (requests.empty()) {
        layout.body = RequestListLayout::empty;
        // 158: the icon of 48, a gap of 12 and the text row of 18 between margins of 40, as
        // RequestListView::paintEvent() draws them.
        layout.height = 40 + 48 + 12 + 18 + 40;
        return layout;
    }
    layout.body = RequestListLayout::withCards;
    // The first card starts at 28, below the heading.
    int y = kHeadingHeight + 10;
    const size_t shown = std::min(requests.size(), static_cast<size_t>(kMaxRequestCards));
    layout.cards.reserve(shown);
    for (size_t i = 0; i < shown; ++i) {
        const int h = requestCardHeight(requests[i], width);
        layout.cards.emplace_back(0, y, width, h);
        y += h + kCardGap;
    }
    // y already counts a gap after the last card, so the list's height ends with kCardGap of free
    // space.
    layout.height = y;
    return layout;
}

RequestCard::RequestCard(const Clock &clock, QWidget *parent) : QWidget(parent), _clock(clock) {
    registerAccessibleRole<RequestCard>(QAccessible::ListItem);
}

// Defined here, where QTextLayout is a complete type, as the unique_ptr in _message needs for
// deleting it.
RequestCard::~RequestCard() = default;

void RequestCard::setRequest(const SongRequest &request) {
    // Compared before _request is overwritten. paintEvent() checks the kept layout only against
    // the width, so a new text has to drop it here, or the old message would stay on the card.
    if (request.message != _request.message) _message.reset();
    _request = request;
    updateAccessibleName(this, request.artist + QStringLiteral(" - ") + request.title);
    // The age in the description is the one at this call; paintEvent() works out the painted age
    // anew at each repaint.
    updateAccessibleDescription(this, cardDescription(request, _clock.now()));
    update();
}

void RequestCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const StatusChip chip = statusChip(_request.status);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(withOpacity(palette::white, 0.04));
    p.setPen(QPen(withOpacity(chip.color, 0.2), 1));
    p.drawRoundedRect(card, 14, 14);

    const qreal inner = width() - 2 * kCardPadding;
    qreal y = kCardPadding;
    // First row: "artist - title", the status chip at the right end.
    const QFont chipFont = textFont(11, 600);
    // Measured first, because the title gets only what the chip leaves, less a gap of 8, and is
    // elided there.
    const qreal chipWidth = QFontMetricsF(chipFont).horizontalAdvance(chip.label) + 2 * 8;
    const QRectF chipRect(width() - kCardPadding - chipWidth, y + (kCardRow1 - 20) / 2.0, chipWidth, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(chip.color, 0.15));
    p.drawRoundedRect(chipRect, 8, 8);
    drawElidedText(p, chipRect, chipFont, QColor::fromRgba(chip.color), chip.label, Qt::AlignCenter);
    drawElidedText(p, QRectF(kCardPadding, y, inner - chipWidth - 8, kCardRow1), textFont(14, 600), Qt::white,
                   _request.artist + QStringLiteral(" - ") + _request.title);
    y += kCardRow1 + 6;

    // Second row: who asked, and how long ago.
    const std::optional<QString> when = relativeTime(_request.createdAt, _clock.now());
    const QFont timeFont = textFont(11);
    const qreal timeWidth = when ? 14 + 4 + QFontMetricsF(timeFont).horizontalAdvance(*when) + 1 : 0;
    drawIcon(p, QRectF(kCardPadding, y, 14, kCardRow2), glyph::person, 14, withOpacity(palette::white, 0.4));
    const QFont nameFont = textFont(12);
    // 18 is the person icon and its gap. The age and a gap of 12 are reserved before the name gets
    // its share, so a long name is shortened and the age stays whole.
    const qreal nameMax = std::max<qreal>(0, inner - 18 - (when ? 12 + timeWidth : 0));
    // The extra pixel keeps a name that just fits from being elided through rounding.
    const qreal nameWidth = std::min(nameMax, QFontMetricsF(nameFont).horizontalAdvance(_request.requester) + 1);
    drawElidedText(p, QRectF(kCardPadding + 18, y, nameWidth, kCardRow2), nameFont, withOpacity(palette::white, 0.4),
                   _request.requester);
    if (when) {
        // The age follows right after the name, so a short name pulls it to the left.
        const qreal x = kCardPadding + 18 + nameWidth + 12;
        drawIcon(p, QRectF(x, y, 13, kCardRow2), glyph::accessTime, 13, withOpacity(palette::white, 0.3));
        drawElidedText(p, QRectF(x + 13 + 4, y, timeWidth, kCardRow2), timeFont, withOpacity(palette::white, 0.3),
                       *when);
    }
    y += kCardRow2;

    // The message in its own box, wrapped over as many lines as it needs.
    if (!_request.message.isEmpty()) {
        y += 8;
        // Laid out again only when the width changes, not at every repaint.
        const qreal layoutWidth = inner - 20;
        if (!_message || _messageWidth != layoutWidth) {
            _message = std::make_unique<QTextLayout>(shownMessage(_request.message));
            _messageHeight = std::ceil(layoutMessage(*_message, layoutWidth));
            _messageWidth = layoutWidth;
        }
        // The 20 are the 10 above and below the text that requestCardHeight() counts too.
        const QRectF box(kCardPadding, y, inner, _messageHeight + 20);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette::white, 0.03));
        p.drawRoundedRect(box, 8, 8);
        p.setPen(withOpacity(palette::white, 0.5));
        _message->draw(&p, box.topLeft() + QPointF(10, 10));
    }
}

RequestListView::RequestListView(const Clock &clock, QWidget *parent) : QWidget(parent), _clock(clock) {
    registerAccessibleRole<RequestListView>(QAccessible::List);
    _spinner = new Spinner(kSpinnerSize, 3, QColor::fromRgba(palette::violet), this);
    _spinner->setAccessibleName(QStringLiteral("Lädt"));
    updateAccessibleName(this, QStringLiteral("Requests werden geladen"));
}

// Returns true when something changed; the caller then has to call relayout(), since new cards
// have no place yet and paintEvent() still goes by the old layout.
bool RequestListView::setState(bool loading, const std::vector<SongRequest> &requests) {
    if (loading == _loading && requests == _requests) return false;
    _loading = loading;
    _requests = requests;
    // No real width equals -1, so the next relayout() works everything out again even at the same
    // width.
    _layoutWidth = -1;
    const size_t shown = loading ? 0 : std::min(requests.size(), static_cast<size_t>(kMaxRequestCards));
    // Existing cards are kept and refilled; only the surplus is deleted, before its pointer leaves
    // the vector.
    while (_cards.size() > shown) {
        delete _cards.back();
        _cards.pop_back();
    }
    while (_cards.size() < shown) {
        auto *card = new RequestCard(_clock, this);
        // A child created after its parent was shown stays hidden until it is shown itself.
        card->show();
        _cards.push_back(card);
    }
    for (size_t i = 0; i < shown; ++i) _cards[i]->setRequest(requests[i]);
    _spinner->setVisible(loading);
    if (loading) {
        updateAccessibleName(this, QStringLiteral("Requests werden geladen"));
    } else if (requests.empty()) {
        updateAccessibleName(this, QStringLiteral("Noch keine Requests"));
    } else {
        // Counts all records, not the cards: 60 requests read "Requests (60)" above 50 cards.
        updateAccessibleName(this, requestsHeading(static_cast<qsizetype>(requests.size())));
    }
    update();
    return true;
}

int RequestListView::relayout(int width) {
    // The layout depends on the width and the state only, so a repeated call at the same width
    // costs nothing until setState() resets _layoutWidth.
    if (width == _layoutWidth) return _layout.height;
    _layoutWidth = width;
    _layout = layoutRequestList(_loading, _requests, width);
    // Cards and rectangles are capped by the same kMaxRequestCards, so the i-th rectangle belongs
    // to the i-th card.
    for (size_t i = 0; i < _cards.size() && i < _layout.cards.size(); ++i) _cards[i]->setGeometry(_layout.cards[i]);
    _spinner->move((width - _spinner->width()) / 2, 40);
    update();
    return _layout.height;
}

void RequestListView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Goes by the layout of the last relayout(), so what is painted fits the height that call
    // returned.
    switch (_layout.body) {
        case RequestListLayout::loading:
            // The spinner is a child widget and paints itself.
            break;
        case RequestListLayout::empty:
            drawIcon(p, QRectF(0, 40, width(), 48), icons::queueMusic, 48, withOpacity(palette::white, 0.15));
            drawElidedText(p, QRectF(0, 40 + 48 + 12, width(), 18), textFont(14), withOpacity(palette::white, 0.3),
                           QStringLiteral("Noch keine Requests"), Qt::AlignCenter);
            break;
        case RequestListLayout::withCards:
            // Only the heading is drawn here; each card paints itself.
            drawElidedText(p, QRectF(0, 0, width(), kHeadingHeight), textFont(13, 500),
                           withOpacity(palette::white, 0.5), requestsHeading(static_cast<qsizetype>(_requests.size())));
            break;
    }
}

}  // namespace tamsel
