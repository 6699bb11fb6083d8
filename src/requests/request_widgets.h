#pragma once
// The painted pieces of the song-request tab: a form field with its icon, hint, lock and error
// line, the gradient send button with its busy look, the music-link box with its search button,
// and the list section with its request cards.
//
// The pieces only show what they are given and report the listener's edits and taps; the tab
// (SongRequestScreen) keeps them in step with its SongRequestModel.
//
// Assistive technology: each text field is named by its label without the "*"; its description
// says "Pflichtfeld" for a required field and "ungültig: " and the error while it shows one; the buttons are push
// buttons named by their text; each request card is a list item named "artist - title" with status, name, time and
// message as description.
//
// Threading: UI thread only.

#include "platform/clock.h"
#include "requests/request_list.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/spinner.h"
#include "ui/controls/tappable.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QTextLayout;
class QPlainTextEdit;

namespace tamsel {

class FrameTicker;

// The sizes of the tab's layout.
namespace requestLayout {
inline constexpr int kColumnMaxWidth = 700;
inline constexpr int kSideMargin = 20;
inline constexpr int kBottomMargin = 20;
inline constexpr int kBoxRadius = 16;
inline constexpr int kBoxPadding = 20;
inline constexpr int kFieldHeight = 50;      // a one-line field
inline constexpr int kFieldLineHeight = 20;  // each further line of a taller field
inline constexpr int kFieldGap = 12;
inline constexpr int kErrorRow = 22;  // the "Pflichtfeld" line under a field
inline constexpr int kSendHeight = 52;
inline constexpr int kCardGap = 10;
inline constexpr int kCardPadding = 14;
}  // namespace requestLayout

// One field of the request form: label as hint, icon at the start, optional lock.
class FormField : public QWidget {
    Q_OBJECT
public:
    // label: the hint ("Künstler *"); maxLines > 1 gives a field that wraps and takes Enter as a
    // line break.
    FormField(const QString &label, char16_t icon, int maxLines = 1, QWidget *parent = nullptr);

    QString label() const { return _label; }
    QWidget *editor() const;
    QLineEdit *lineEdit() const { return _line; }
    QString text() const;
    // Sets the text unless it already reads so (the cursor stays where it is then).
    void setText(const QString &text);
    // Locked: not editable, not focusable, no hint, dimmed text, green lock and border.
    void setLocked(bool locked);
    bool isLocked() const { return _locked; }
    void setError(const std::optional<QString> &error);
    std::optional<QString> error() const { return _error; }
    // The box and, when shown, the error line under it.
    int preferredHeight() const;

signals:
    // An edit by the listener (not a text set by setText).
    void edited(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int boxHeight() const;
    void placeEditor();
    void applyLook();

    QString _label;
    char16_t _icon;
    int _maxLines;
    QLineEdit *_line = nullptr;
    QPlainTextEdit *_multi = nullptr;
    bool _locked = false;
    bool _settingText = false;
    std::optional<QString> _error;
};

// "Request senden" on a violet gradient with a soft shadow; while busy a small white spinner on a
// faint fill, without shadow, ignoring taps. The change between the looks takes 250 ms.
class SendButton : public Tappable {
    Q_OBJECT
public:
    static constexpr int kShadowMargin = 12;  // room for the shadow around the button's box
    static constexpr std::chrono::milliseconds kChange{250};

    explicit SendButton(QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    QRectF boxRect() const;

protected:
    bool hitTest(const QPointF &pos) const override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool _busy = false;
    double _look = 0;  // 0 = the idle look, 1 = the busy look, in between while changing
    double _from = 0;
    FrameTicker *_ticker;
    Spinner *_spinner;
};

// The music-link box: heading, the link field and the search button.
class LinkBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 20 + 18 + 12 + 48 + 20;

    explicit LinkBox(QWidget *parent = nullptr);
    QLineEdit *field() const { return _field; }
    IconButton *searchButton() const { return _search; }
    void setResolving(bool resolving);
    bool isResolving() const { return _resolving; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLineEdit *_field;
    IconButton *_search;
    Spinner *_spinner;
    bool _resolving = false;
};

// ---- the request list ---------------------------------------------------------------------------

// Where the list section puts its pieces for a width; the section's height is `height`.
struct RequestListLayout {
    enum Body { loading, empty, withCards };
    Body body = loading;
    int height = 0;
    std::vector<QRect> cards;  // one per shown record (at most kMaxRequestCards)
};
RequestListLayout layoutRequestList(bool loading, const std::vector<SongRequest> &requests, int width);
// The height of one card at width.
int requestCardHeight(const SongRequest &request, int width);

class RequestCard : public QWidget {
    Q_OBJECT
public:
    // clock: for how long ago the request came.
    explicit RequestCard(const Clock &clock, QWidget *parent = nullptr);
    ~RequestCard() override;
    void setRequest(const SongRequest &request);
    const SongRequest &request() const { return _request; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const Clock &_clock;
    SongRequest _request;
    std::unique_ptr<QTextLayout> _message;  // the shown message as laid out for _messageWidth
    qreal _messageWidth = 0;
    qreal _messageHeight = 0;
};

// The section under the form: the first-load spinner, the empty state, or the heading with the
// cards.
class RequestListView : public QWidget {
    Q_OBJECT
public:
    explicit RequestListView(const Clock &clock, QWidget *parent = nullptr);
    // Takes the state; returns true when the shown records changed.
    bool setState(bool loading, const std::vector<SongRequest> &requests);
    // Places the pieces for width and returns the height the section needs (the wrapping of the
    // messages is worked out again only when the records or the width changed).
    int relayout(int width);
    const std::vector<RequestCard *> &cards() const { return _cards; }
    Spinner *spinner() const { return _spinner; }
    RequestListLayout::Body body() const { return _layout.body; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const Clock &_clock;
    bool _loading = true;
    std::vector<SongRequest> _requests;
    std::vector<RequestCard *> _cards;
    RequestListLayout _layout;
    int _layoutWidth = -1;  // the width _layout was made for; -1 after a change of the records
    Spinner *_spinner;
};

}  // namespace tamsel
