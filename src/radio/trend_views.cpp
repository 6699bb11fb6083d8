/*
 * Shows listener counts over time, as a small curve and as a table in a bottom sheet. sparkPoints,
 * trendSummary and trendRows do the arithmetic without any widget; Sparkline paints the curve
 * through SparkPainter. TrendTableSheet computes its rows and summary once on construction, paints
 * the title and column heads itself and leaves the rows to a list view. The list's model refers to
 * the sheet's rows, and its delegate draws each row straight from them. openTrendTable builds the
 * sheet, wraps it so it can be pulled down, and opens it.
 */
#include "radio/trend_views.h"

#include "platform/haptics.h"
#include "ui/bottom_sheet.h"
#include "ui/controls/painting.h"
#include "ui/controls/sheet_panel.h"
#include "ui/dismissible_sheet.h"
#include "ui/keyboard.h"
#include "ui/theme.h"

#include <QAbstractListModel>
#include <QFontMetricsF>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace tamsel {

namespace {

constexpr int kMargin = 18;
constexpr int kTimeColumn = 88;
constexpr int kCountColumn = 52;
constexpr int kRowPad = 7;
// Padding above and below 16 of content, 30 in all. sizeHint returns this for each row, as the
// list's uniform item sizes require.
constexpr int kRowHeight = 2 * kRowPad + 16;
// The smallest share of the bar's full width a row gets, so the lowest count still shows a short
// bar.
constexpr double kStub = 0.06;
// Handle, title, summary, header row and divider above the list.
constexpr int kTitleTop = kSheetHandleTop + 4 + 16;
constexpr int kTitleHeight = 20;
constexpr int kSummaryTop = kTitleTop + kTitleHeight + 4;
constexpr int kSummaryHeight = 16;
constexpr int kHeaderTop = kSummaryTop + kSummaryHeight + 16;
constexpr int kHeaderHeight = 14;
constexpr int kDividerTop = kHeaderTop + kHeaderHeight + 4;
// Each offset builds on the one before, which puts the list 75 below kTitleTop. The sheet paints
// its head and places the list from the same constants, so changing one height moves everything
// under it.
constexpr int kListTop = kDividerTop + 1;

// Digits of equal width, so times and counts line up in their columns: every digit is set in a
// cell as wide as the widest digit of the font (Inter's own digits are proportional).
void drawTabular(QPainter &p, const QRectF &rect, const QFont &font, const QColor &colour, const QString &text,
                 Qt::Alignment alignment) {
    // The text is drawn one UTF-16 unit at a time and without kerning. That suits times and
    // counts, but not characters that need two units.
    const QFontMetricsF m(font);
    qreal cell = 0;
    for (char d = '0'; d <= '9'; ++d) cell = std::max(cell, m.horizontalAdvance(QLatin1Char(d)));
    const auto advance = [&](QChar c) { return c.isDigit() ? cell : m.horizontalAdvance(c); };
    qreal width = 0;
    for (QChar c : text) width += advance(c);
    // An alignment that is neither right nor centred horizontally starts at the left edge.
    qreal x = alignment & Qt::AlignRight     ? rect.right() - width
              : alignment & Qt::AlignHCenter ? rect.center().x() - width / 2
                                             : rect.left();
    // Centres the font's full height on the rectangle: with ascent 12 and descent 4 the baseline
    // lies 4 below the middle, and the text reaches from 8 above to 8 below it.
    const qreal baseline = rect.center().y() + (m.ascent() - m.descent()) / 2;
    p.setFont(font);
    p.setPen(colour);
    for (QChar c : text) {
        const qreal w = advance(c);
        // Centres a narrow digit in its cell: one 6 wide in a cell of 8 starts 1 further right.
        // For other characters the cell equals the advance, so the shift is 0.
        p.drawText(QPointF(x + (w - m.horizontalAdvance(c)) / 2, baseline), QString(c));
        x += w;
    }
}

// A read-only list over rows that belong to the sheet. It sends no change signals, so the rows
// must stay as they are while a view uses the model.
class TrendModel : public QAbstractListModel {
public:
    explicit TrendModel(const std::vector<TrendRow> &rows, QObject *parent) : QAbstractListModel(parent), _rows(rows) {}
    int rowCount(const QModelIndex &parent) const override {
        // A list has no nested rows, so a valid parent, which would be a row, has no children.
        return parent.isValid() ? 0 : static_cast<int>(_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(_rows.size())) return {};
        const TrendRow &r = _rows[static_cast<size_t>(index.row())];
        // Gives screen readers a whole sentence per row. The delegate does not draw this text; it
        // paints from row().
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return QStringLiteral("%1: %2 Hörer").arg(r.time).arg(r.listeners);
        return {};
    }
    // Does no bounds check, unlike data(): the index must come from this model.
    const TrendRow &row(int i) const { return _rows[static_cast<size_t>(i)]; }

private:
    // A reference, not a copy: the vector has to outlive every use of the model.
    const std::vector<TrendRow> &_rows;
};

// Paints a row as time, bar and count, with the same column widths as the heads in
// TrendTableSheet::paintEvent.
class TrendRowDelegate : public QStyledItemDelegate {
public:
    TrendRowDelegate(const TrendModel *model, QColor colour, QObject *parent)
        : QStyledItemDelegate(parent), _model(model), _colour(colour) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        return {option.rect.width(), kRowHeight};
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const TrendRow &row = _model->row(index.row());
        const QRectF r = option.rect;
        // The view paints its rows with one painter, so pen, brush and hints set here must not
        // carry over to the next row.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (index.row() % 2 == 0) p->fillRect(r, withOpacity(palette::white, 0.02));
        const QRectF inner = r.adjusted(kMargin, kRowPad, -kMargin, -kRowPad);
        drawTabular(*p, QRectF(inner.left(), inner.top(), kTimeColumn, inner.height()), textFont(11),
                    withOpacity(palette::white, 0.4), row.time, Qt::AlignLeft);
        const qreal barLeft = inner.left() + kTimeColumn + 8;
        // The bar gets what the two text columns and the gaps of 8 and 12 leave. In a row 400 wide
        // it runs from 114 to 318, so 204 at full length, and the shortest bar is 0.06 of that,
        // about 12. In a very narrow row the width stops at 0 instead of turning negative.
        const qreal barWidth = std::max<qreal>(0, inner.right() - kCountColumn - 12 - barLeft);
        p->setPen(Qt::NoPen);
        p->setBrush(withOpacity(_colour, 0.65));
        p->drawRoundedRect(QRectF(barLeft, inner.center().y() - 3, barWidth * row.fraction, 6), 3, 3);
        drawTabular(*p, QRectF(inner.right() - kCountColumn, inner.top(), kCountColumn, inner.height()),
                    textFont(12, 700), Qt::white, QString::number(row.listeners), Qt::AlignRight);
        // The list selects nothing, so the ring is the only sign of which row the keyboard is on.
        if ((option.state & QStyle::State_HasFocus) && focusVisible(option.widget))
            paintFocusRing(*p, r.adjusted(2, 1, -2, -1), 6);
        p->restore();
    }

private:
    const TrendModel *_model;
    QColor _colour;
};

}  // namespace

// ---- view logic ----------------------------------------------------------------------------------

std::vector<QPointF> sparkPoints(const std::vector<ListenerSample> &samples, QSizeF size) {
    std::vector<QPointF> points;
    const size_t n = samples.size();
    // A line needs two points; this also keeps n - 1 below from being 0.
    if (n < 2) return points;
    // Starting at 1 avoids dividing by zero when every count is 0; the curve then lies flat along
    // the bottom.
    std::int64_t m = 1;
    for (const auto &s : samples) m = std::max(m, s.listeners);
    const double w = size.width();
    const double h = size.height();
    points.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Points are spaced evenly by position in the list, not by their time, with the first
        // sample at the left edge and the last at the right.
        const double x = w / static_cast<double>(n - 1) * static_cast<double>(i);
        // The scale runs from 0, not from the lowest count, to the maximum, and keeps 1 free at
        // top and bottom for the stroke. With height 22, the counts 0, 50 and 100 give y = 21, 11
        // and 1.
        const double y = h - (static_cast<double>(samples[i].listeners) / static_cast<double>(m)) * (h - 2) - 1;
        points.emplace_back(x, y);
    }
    return points;
}

void SparkPainter::paint(QPainter &painter, QSizeF size) const {
    const std::vector<QPointF> points = sparkPoints(_samples, size);
    if (points.empty()) return;
    QPainterPath line(points.front());
    for (size_t i = 1; i < points.size(); ++i) line.lineTo(points[i]);
    // The area follows the curve and then the two bottom corners. This closes with straight sides
    // because the first point has x = 0 and the last the full width.
    QPainterPath area = line;
    area.lineTo(size.width(), size.height());
    area.lineTo(0, size.height());
    area.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, withOpacity(_colour, 0.35));
    fill.setColorAt(1, withOpacity(_colour, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(area);
    // The stroke is opaque even if the given colour is translucent; only the area under it fades.
    QColor full = _colour;
    full.setAlpha(255);
    painter.setPen(QPen(full, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    painter.restore();
}

QString TrendSummary::text() const {
    return QStringLiteral("Min %1 · Max %2 · Ø %3").arg(minimum).arg(maximum).arg(average);
}

// Without samples the default summary comes back, which also keeps the average from dividing by
// zero.
TrendSummary trendSummary(const std::vector<ListenerSample> &samples) {
    TrendSummary s;
    if (samples.empty()) return s;
    s.minimum = s.maximum = samples.front().listeners;
    // Summed in floating point because large counts could overflow a 64-bit integer sum.
    long double sum = 0;
    for (const auto &x : samples) {
        s.minimum = std::min(s.minimum, x.listeners);
        s.maximum = std::max(s.maximum, x.listeners);
        sum += static_cast<long double>(x.listeners);
    }
    // Rounds to the nearest whole number, halves away from zero: the counts 1 and 2 average to 2.
    s.average = static_cast<std::int64_t>(std::llround(sum / static_cast<long double>(samples.size())));
    return s;
}

// Shows the viewer's local clock time whatever zone the sample carries; the date is left out.
QString trendTime(const QDateTime &time) { return time.toLocalTime().time().toString(QStringLiteral("HH:mm:ss")); }

// Walks the samples backwards, so input with the oldest first gives the newest row on top. The
// counts 10, 55 and 110 become rows with the fractions 1, 0.45 and 0.06.
std::vector<TrendRow> trendRows(const std::vector<ListenerSample> &samples) {
    const TrendSummary s = trendSummary(samples);
    std::vector<TrendRow> rows;
    rows.reserve(samples.size());
    for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
        // Stays 1 when all counts are equal: every bar is full, and the division by a span of 0 is
        // avoided.
        double f = 1;
        if (s.maximum != s.minimum) {
            // In floating point: the differences of counts far apart do not fit 64 bits.
            const long double min = static_cast<long double>(s.minimum);
            f = static_cast<double>((static_cast<long double>(it->listeners) - min) /
                                    (static_cast<long double>(s.maximum) - min));
            // Lifts every share below the stub, not just the minimum's 0: between 10 and 110, a
            // count of 12 gives 0.02 and is drawn as 0.06 as well.
            f = std::clamp(f, kStub, 1.0);
        }
        rows.push_back({trendTime(it->time), it->listeners, f});
    }
    return rows;
}

// ---- Sparkline -----------------------------------------------------------------------------------

Sparkline::Sparkline(std::vector<ListenerSample> samples, QColor colour, QWidget *parent)
    : QWidget(parent), _samples(std::move(samples)), _colour(colour) {
    setFixedHeight(kHeight);
    // Presses go through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Sparkline::setSamples(std::vector<ListenerSample> samples, QColor colour) {
    _samples = std::move(samples);
    _colour = colour;
    update();
}

void Sparkline::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (showsCollectingText()) {
        p.setFont(textFont(10));
        p.setPen(withOpacity(palette::white, 0.3));
        p.drawText(rect(), Qt::AlignCenter, kTrendCollectingText);
        return;
    }
    SparkPainter(_samples, _colour).paint(p, size());
}

// ---- TrendTableSheet -----------------------------------------------------------------------------

TrendTableSheet::TrendTableSheet(std::vector<ListenerSample> samples, QColor colour, QWidget *parent)
    : QWidget(parent), _rows(trendRows(samples)), _summary(trendSummary(samples)), _colour(colour) {
    // Rows and summary are already computed at this point, and the samples are not kept: the sheet
    // shows the state at the time it was made.
    setAccessibleName(QStringLiteral("Hörer-Trend"));
    setAccessibleDescription(_summary.text());
    // The model takes a reference to the member _rows, not to the constructor's argument. Neither
    // setModel nor setItemDelegate takes ownership, so both objects get a parent that deletes
    // them.
    auto *model = new TrendModel(_rows, this);
    _list = new QListView(this);
    _list->setModel(model);
    _list->setItemDelegate(new TrendRowDelegate(model, colour, _list));
    _list->setUniformItemSizes(true);  // rows are laid out and painted only as they are seen
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view must not fill its own background, so that the panel painted by the sheet shows
    // through behind the rows.
    _list->viewport()->setAutoFillBackground(false);
    _list->setAttribute(Qt::WA_TranslucentBackground);
    _list->setStyleSheet(QString::fromLatin1(kScrollStyle));
    _list->setAccessibleName(QStringLiteral("Hörerzahlen, neueste zuerst"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes a layout ask heightForWidth, which sets the sheet's height from its window.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(kContentMaxWidth);
}

// Ignores the width: the height is a fixed share of the window's height. A sheet without a parent
// is its own window, and using its own height would make the result depend on itself, so 600
// stands in.
int TrendTableSheet::heightForWidth(int) const {
    const QWidget *w = window();
    return static_cast<int>(std::lround((w && w != this ? w->height() : 600) * kHeightShare));
}

QSize TrendTableSheet::sizeHint() const { return {720, heightForWidth(720)}; }

void TrendTableSheet::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The list takes all the room under the painted head; in a sheet shorter than the head its
    // height is 0, not negative.
    _list->setGeometry(0, kListTop, width(), std::max(0, height() - kListTop));
}

void TrendTableSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintSheetPanel(p, rect());

    p.setFont(textFont(15, 800, 2));
    p.setPen(Qt::white);
    p.drawText(QRectF(0, kTitleTop, width(), kTitleHeight), Qt::AlignCenter, QStringLiteral("HÖRER-TREND"));
    p.setFont(textFont(12));
    p.setPen(withOpacity(palette::white, 0.45));
    p.drawText(QRectF(0, kSummaryTop, width(), kSummaryHeight), Qt::AlignCenter, _summary.text());

    const QFont head = textFont(10, 700, 1.5);
    const QColor headColour = withOpacity(palette::white, 0.38);
    const QRectF row(kMargin, kHeaderTop, width() - 2 * kMargin, kHeaderHeight);
    drawElidedText(p, QRectF(row.left(), row.top(), kTimeColumn, row.height()), head, headColour,
                   QStringLiteral("ZEIT"));
    // The 20 taken off is the delegate's gaps of 8 and 12, so this head spans exactly the full
    // bar: 204 in a sheet 400 wide.
    drawElidedText(
        p, QRectF(row.left() + kTimeColumn + 8, row.top(), row.width() - kTimeColumn - 20 - kCountColumn, row.height()),
        head, headColour, QStringLiteral("VERLAUF"));
    drawElidedText(p, QRectF(row.right() - kCountColumn, row.top(), kCountColumn, row.height()), head, headColour,
                   QStringLiteral("HÖRER"), Qt::AlignRight | Qt::AlignVCenter);
    p.fillRect(QRectF(0, kDividerTop, width(), 1), withOpacity(palette::white, 0.08));
}

// Takes over the samples and returns the table itself, not the wrapper that is opened.
TrendTableSheet *openTrendTable(QWidget *anyWidgetInWindow, std::vector<ListenerSample> samples, QColor colour) {
    haptic(HapticKind::selection);
    auto *table = new TrendTableSheet(std::move(samples), colour);
    // Only the parts that do not scroll pull the sheet down: the list keeps its presses.
    auto *dismissible = new DismissibleSheet(table);
    BottomSheet::open(anyWidgetInWindow, dismissible);
    return table;
}

}  // namespace tamsel
