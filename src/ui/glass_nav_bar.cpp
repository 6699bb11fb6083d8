/*
 * Draws a row of icon-and-label buttons on blurred, tinted glass and animates the highlight
 * between them. A click, Enter or shortcut ends in select(), which gives a haptic and calls the
 * owner's callback; the highlight moves when the owner calls setSelectedIndex(). That stores a
 * start and end highlight per item, and the ticker advances one shared _progress, from which each
 * item works out its own value while painting. The glass is painted separately, from a small
 * blurred copy of the page.
 */
#include "ui/glass_nav_bar.h"

#include "platform/haptics.h"
#include "ui/accessibility.h"
#include "ui/effects.h"
#include "ui/frame_clock.h"
#include "ui/keyboard.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace tamsel {

namespace {

constexpr int kPadSide = 12;
constexpr int kPadTop = 10;
constexpr int kPadBottom = 10;
constexpr int kItemHeight = 56;
constexpr qreal kCornerRadius = 24;
constexpr qreal kItemRadius = 16;
// Blur of what lies behind the bar: Gaussian sigma 18, approximated on a picture at a quarter of
// the resolution by three box passes.
constexpr int kBackdropScale = 4;

// One horizontal and one vertical box pass of radius r over a premultiplied ARGB image.
void boxBlur(QImage &img, int r) {
    const int w = img.width(), h = img.height();
    if (w == 0 || h == 0 || r <= 0) return;
    std::vector<quint32> line(std::max(w, h));
    // px maps (line, position) to a pixel, so one routine does rows and columns. Each line is
    // copied first, because results overwrite the image while the window still needs the original
    // values.
    auto pass = [&](int count, int length, auto px) {
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < length; ++j) line[j] = *px(i, j);
            int sum[4] = {0, 0, 0, 0};
            auto add = [&](quint32 v, int s) {
                sum[0] += s * int(v & 0xff);
                sum[1] += s * int((v >> 8) & 0xff);
                sum[2] += s * int((v >> 16) & 0xff);
                sum[3] += s * int(v >> 24);
            };
            // The window starts centred on pixel 0, and positions outside the line read its end
            // pixels: for r = 1, line[0], line[0], line[1]. So it holds 2r + 1 samples at the
            // edges too, and dividing by n stays right.
            for (int k = -r; k <= r; ++k) add(line[std::clamp(k, 0, length - 1)], 1);
            const int n = 2 * r + 1;
            for (int j = 0; j < length; ++j) {
                *px(i, j) = quint32(sum[0] / n) | quint32(sum[1] / n) << 8 | quint32(sum[2] / n) << 16 |
                            quint32(sum[3] / n) << 24;
                // Slides the window to j + 1 by dropping one sample and adding one, so the cost
                // per pixel does not grow with r. For r = 1 and j = 0 it drops line[0] and adds
                // line[2]. The clamping must match the starting sum, or the totals drift.
                add(line[std::clamp(j - r, 0, length - 1)], -1);
                add(line[std::clamp(j + r + 1, 0, length - 1)], 1);
            }
        }
    };
    uchar *bits = img.bits();  // once: each scanLine() call checks whether the image must detach
    const qsizetype stride = img.bytesPerLine();
    const auto at = [&](int x, int y) { return reinterpret_cast<quint32 *>(bits + y * stride) + x; };
    pass(h, w, [&](int y, int x) { return at(x, y); });
    pass(w, h, [&](int x, int y) { return at(x, y); });
}

}  // namespace

// ---- GlassNavItem ------------------------------------------------------------------------------

GlassNavItem::GlassNavItem(GlassNavBar *bar, int index, NavItemData item)
    : QAbstractButton(bar), _bar(bar), _index(index), _item(std::move(item)) {
    setFocusPolicy(Qt::TabFocus);  // reached with Tab; a click does not leave a focus ring
    setAccessibleName(_item.label);
    setText(_item.label);
    setCursor(Qt::PointingHandCursor);
}

bool GlassNavItem::isSelected() const { return _bar->selectedIndex() == _index; }

// Auto-repeat is excluded so that holding Enter does not select again and again.
void GlassNavItem::keyPressEvent(QKeyEvent *event) {
    // Space is the button's own (pressed on key down, clicked on key up); Enter clicks at once.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() &&
        plainKey(event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void GlassNavItem::paintEvent(QPaintEvent *event) {
    const double h = _bar->highlightOf(_index);
    const bool focused = focusVisible(this);
    // _lookHighlight starts at -1, outside 0..1, so the first paint draws. Another input to
    // paintLook() would have to be compared here as well, or the item would keep its old picture.
    if (h != _lookHighlight || focused != _lookFocused) {
        _look.invalidate();
        _lookHighlight = h;
        _lookFocused = focused;
    }
    _look.paint(this, event->region(), [&](QPainter &p) { paintLook(p, h, focused); });
}

void GlassNavItem::paintLook(QPainter &p, double h, bool focused) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (h > 0.001) {
        QLinearGradient tint(r.topLeft(), r.bottomRight());
        tint.setColorAt(0, withOpacity(palette::violet, 0.28 * h));
        tint.setColorAt(1, withOpacity(palette::lightViolet, 0.12 * h));
        p.setBrush(tint);
        p.setPen(QPen(withOpacity(palette::violet, 0.4 * h), 1));
        p.drawRoundedRect(r, kItemRadius, kItemRadius);
    }
    if (focused) paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), kItemRadius - 1);
    const QColor fg = mixColours(withOpacity(palette::white, 0.38), QColor::fromRgb(palette::lightViolet), h);
    p.setPen(fg);
    const QFont icon = iconFont(22);
    p.setFont(icon);
    // Centres a block of 40 pixels: icon 22, gap 4, label 14. At a height of 56 the icon starts at
    // 8 and the label at 34.
    const int iconTop = (height() - (22 + 4 + 14)) / 2;
    p.drawText(QRect(0, iconTop, width(), 22), Qt::AlignCenter, iconText(_item.icon));
    p.setFont(textFont(11, h >= 0.5 ? 700 : 400));
    p.drawText(QRect(0, iconTop + 26, width(), 14), Qt::AlignCenter, _item.label);
}

// ---- GlassNavBar -------------------------------------------------------------------------------

GlassNavBar::GlassNavBar(std::vector<NavItemData> items, std::function<void(int)> onSelect, QWidget *parent)
    : QWidget(parent), _items(std::move(items)), _onSelect(std::move(onSelect)) {
    installUiAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    const int n = static_cast<int>(_items.size());
    for (int i = 0; i < n; ++i) {
        auto *b = new GlassNavItem(this, i, _items[i]);
        connect(b, &QAbstractButton::clicked, this, [this, i] { select(i); });
        _buttons.push_back(b);
        // Item 0 starts highlighted to match _selected = 0.
        _from.push_back(i == 0 ? 1 : 0);
        _to.push_back(i == 0 ? 1 : 0);
    }
    const auto addShortcut = [this](const QKeySequence &keys, std::function<void()> run) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(run));
    };
    for (int i = 0; i < std::min(n, 9); ++i)
        addShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)), [this, i] { select(i); });
    // With one item both keys would only pick it again. The steps wrap: of 4 items, forwards from
    // 3 gives 4 % 4 = 0, and backwards from 0 gives (0 + 4 - 1) % 4 = 3.
    if (n > 1) {
        addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), [this, n] { select((_selected + 1) % n); });
        // Shift+Tab arrives as Backtab, which the shortcut map also tries as Shift+Tab.
        addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), [this, n] { select((_selected + n - 1) % n); });
    }
    _ticker = new FrameTicker(
        this,
        [this](std::chrono::milliseconds elapsed) {
            // An elapsed time of 150 ms gives 0.5; the cap makes a late frame end exactly on 1.
            _progress = std::min(1.0, elapsed.count() / double(kAnimationMs));
            for (auto *b : _buttons) b->update();
            if (_progress >= 1.0) _ticker->stop();
        },
        60);
}

void GlassNavBar::select(int index) {
    haptic(HapticKind::selection);
    if (_onSelect) _onSelect(index);
}

void GlassNavBar::moveToEndOfTabOrder() {
    if (_buttons.empty()) return;
    // The last widget of the window's focus chain that takes focus and is not one of the items.
    QWidget *last = window()->previousInFocusChain();
    // The focus chain is a ring, so stepping back from the window begins at its last widget.
    // Arriving at the window again means nothing else takes focus; the first item then stays put
    // and the others line up after it.
    while (last != window() && (last->focusPolicy() == Qt::NoFocus || isAncestorOf(last)))
        last = last->previousInFocusChain();
    QWidget *previous = last != window() ? last : nullptr;
    for (GlassNavItem *item : _buttons) {
        if (previous) setTabOrder(previous, item);
        previous = item;
    }
}

double GlassNavBar::highlightOf(int index) const {
    const double c = easeOutCubic(_progress);
    return _from.at(index) + (_to.at(index) - _from.at(index)) * c;
}

void GlassNavBar::setSelectedIndex(int index) {
    if (index < 0 || index >= itemCount() || index == _selected) return;
    // Starts from what is on screen now, so a change in mid-animation continues without a jump.
    // This must come before _to and _progress are overwritten, as highlightOf() reads both.
    for (int i = 0; i < itemCount(); ++i) _from[i] = highlightOf(i);
    for (int i = 0; i < itemCount(); ++i) _to[i] = i == index ? 1 : 0;
    const int was = _selected;
    _selected = index;
    // One event for the item that lost the selection and one for the item that gained it, sent
    // after _selected has changed so that isSelected() already gives the new answer.
    for (int i : {was, index}) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(_buttons[i], changed);
        QAccessible::updateAccessibility(&event);
    }
    _progress = 0;
    if (isVisible()) {
        _ticker->start();
    } else {
        _progress = 1;
    }
    for (auto *b : _buttons) b->update();
}

void GlassNavBar::setBackdrop(QWidget *backdrop) {
    _backdrop = backdrop;
    update();
}

QSize GlassNavBar::sizeHint() const { return QSize(360, kPadTop + kItemHeight + kPadBottom); }

void GlassNavBar::resizeEvent(QResizeEvent *) { layoutItems(); }

void GlassNavBar::layoutItems() {
    const int n = itemCount();
    if (n == 0) return;
    const int inner = width() - 2 * kPadSide;
    for (int i = 0; i < n; ++i) {
        // Both edges come from one formula, so neighbours touch without gaps. A width of 360
        // leaves 336; 5 items get the offsets 0, 67, 134, 201, 268 and 336, so the last is 68 wide
        // and the others 67.
        const int x0 = kPadSide + inner * i / n, x1 = kPadSide + inner * (i + 1) / n;
        _buttons[i]->setGeometry(x0, kPadTop, x1 - x0, height() - kPadTop - kPadBottom);
    }
}

QSize GlassNavBar::backdropSize() const {
    return {std::max(1, width() / kBackdropScale), std::max(1, height() / kBackdropScale)};
}

QImage GlassNavBar::renderedBackdrop() {
    // An empty image means no blur: boxBlur() returns at once for it and paintGlass() lays only
    // the tint.
    if (!_backdrop || !_backdrop->isVisible()) return {};
    // The bar's top left corner in the backdrop's coordinates, taken by way of the window because
    // neither widget needs to be the other's parent.
    const QPoint origin = _backdrop->mapFrom(window(), mapTo(window(), QPoint()));
    const QRect source(origin, size());
    if (!source.intersects(_backdrop->rect())) return {};
    QImage small(backdropSize(), QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    QPainter p(&small);
    p.scale(1.0 / kBackdropScale, 1.0 / kBackdropScale);
    _backdrop->render(&p, QPoint(), QRegion(source), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    return small;
}

void GlassNavBar::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    // When this pass has just painted the page under the whole bar, the window holds it already;
    // otherwise (a repaint of part of the bar, a grab) the page is painted again, small.
    QImage blurred;
    if (const QImage beneath = pixelsBeneath(*this, p, *event); !beneath.isNull()) {
        // Nearest-pixel scaling is rough, but the blur follows. boxBlur() reads 32-bit
        // premultiplied pixels, hence the conversion.
        blurred = beneath.scaled(backdropSize(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } else {
        p.end();
        blurred = renderedBackdrop();
        p.begin(this);
    }
    // 18 / 4 / 1.7 is about 2.65 and rounds to 3, a window of 7 small pixels. The lower limit of 1
    // matters if the scale grows, because boxBlur() does nothing for radius 0.
    const int r = std::max(1, int(std::lround(18.0 / kBackdropScale / 1.7)));
    for (int i = 0; i < 3; ++i) boxBlur(blurred, r);
    // The glass spans the window, and the raster engine would hand each of its fills to its thread
    // pool in pieces and wait: it is drawn from one of that pool's threads instead. This thread
    // waits meanwhile, so the painter is never in use on two threads at once.
    paintOnPoolThread([&] { paintGlass(p, blurred); });
}

void GlassNavBar::paintGlass(QPainter &p, const QImage &blurred) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QPainterPath shape;
    // Only the top corners are rounded. The path runs 1 pixel past the bottom, so its lower edge
    // is not antialiased inside the bar.
    shape.moveTo(0, r.bottom() + 1);
    shape.lineTo(0, kCornerRadius);
    shape.arcTo(QRectF(0, 0, 2 * kCornerRadius, 2 * kCornerRadius), 180, -90);
    shape.lineTo(r.width() - kCornerRadius, 0);
    shape.arcTo(QRectF(r.width() - 2 * kCornerRadius, 0, 2 * kCornerRadius, 2 * kCornerRadius), 90, -90);
    shape.lineTo(r.width(), r.bottom() + 1);
    shape.closeSubpath();

    p.save();
    p.setClipPath(shape);
    if (!blurred.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(r, blurred);
    }
    p.fillRect(r, withOpacity(palette::pageBackground, 0.75));
    p.restore();

    // An open path of corner, top edge and corner, so no line runs along the bottom. The
    // half-pixel offsets put the 1-pixel pen on whole pixels.
    QPainterPath top;
    top.moveTo(0.5, kCornerRadius);
    top.arcTo(QRectF(0.5, 0.5, 2 * kCornerRadius, 2 * kCornerRadius), 180, -90);
    top.lineTo(r.width() - kCornerRadius, 0.5);
    top.arcTo(QRectF(r.width() - 2 * kCornerRadius - 0.5, 0.5, 2 * kCornerRadius, 2 * kCornerRadius), 90, -90);
    p.setPen(QPen(withOpacity(palette::violet, 0.2), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(top);
}

}  // namespace tamsel
