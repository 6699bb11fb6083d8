/*
 * Shows the song-request form and list as one scrolling column and keeps the widgets in step with
 * a SongRequestModel. Edits go from the fields into the model's setters; the model answers with
 * changed, on which State::sync() copies texts, locks, errors and busy states back into the
 * widgets. Layout starts from the scroll area's viewport width in State::relayout(), which sync()
 * repeats when an error or the list alters a height. Resolving a link, sending and the first load
 * are model tasks that run detached from the caller.
 */
#include "requests/song_request_screen.h"

#include "platform/detached.h"
#include "requests/request_widgets.h"
#include "requests/song_request_model.h"
#include "ui/accessibility.h"
#include "ui/controls/painting.h"
#include "ui/controls/refresh_scroll_area.h"
#include "ui/effects.h"
#include "ui/notices.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace tamsel {

using namespace requestLayout;

namespace {

const QString kLoadLogContext = QStringLiteral("Load requests error: ");
const QString kTitle = QStringLiteral("SONG REQUESTS");

namespace glyph {
constexpr char16_t person = 0xE7FD;
constexpr char16_t badge = 0xEA67;
constexpr char16_t message = 0xE0C9;
}  // namespace glyph

QFont titleFont() { return textFont(14, 700, 6); }
// The text height rounded up, with 16 px above and below. paintEvent() takes the same 32 px off
// again and the scroll area starts at this height, so they have to agree.
int titleAreaHeight() { return 16 + static_cast<int>(std::ceil(QFontMetricsF(titleFont()).height())) + 16; }

// The title above the scrolling column; the column fills the rest.
class TitledColumn : public QWidget {
public:
    explicit TitledColumn(QWidget *parent) : QWidget(parent) { setAccessibleName(kTitle); }
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *) override {
        if (onResize) onResize();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(titleFont());
        p.setPen(withOpacity(palette::violet, 0.8));
        const int h = titleAreaHeight() - 32;
        p.drawText(QRectF(0, 16, width(), h), Qt::AlignCenter, kTitle);
    }
};

// The form's box: its heading, the four fields and the send button.
class FormBox : public QWidget {
public:
    explicit FormBox(QWidget *parent) : QWidget(parent) {
        setAccessibleName(QStringLiteral("Neuen Request senden"));
        artist = new FormField(requestLabels::artist, glyph::person, 1, this);
        title = new FormField(requestLabels::title, icons::musicNote, 1, this);
        requester = new FormField(requestLabels::requester, glyph::badge, 1, this);
        message = new FormField(requestLabels::message, glyph::message, 2, this);
        send = new SendButton(this);
    }

    // Places the pieces for width and returns the height the box needs.
    int relayout(int width) {
        // The children are placed relative to the box and y runs down it: the padding, 18 px for
        // the heading that paintEvent() draws, then 16 px of air. The 18 is written in both places
        // and has to match.
        const int inner = width - 2 * kBoxPadding;
        int y = kBoxPadding + 18 + 16;
        for (FormField *f : {artist, title, requester, message}) {
            const int h = f->preferredHeight();
            f->setGeometry(kBoxPadding, y, inner, h);
            y += h + kFieldGap;
        }
        // The loop has already added kFieldGap after the last field, so the button sits kFieldGap
        // + 8 below it.
        y += 8;
        const int m = SendButton::kShadowMargin;
        // The button widget is larger than the visible button by the shadow margin on each side,
        // so it is moved out by m and grown by 2 * m. y advances by kSendHeight alone, which keeps
        // the shadow out of the box's height.
        send->setGeometry(kBoxPadding - m, y - m, inner + 2 * m, kSendHeight + 2 * m);
        y += kSendHeight + kBoxPadding;
        return y;
    }

    FormField *artist;
    FormField *title;
    FormField *requester;
    FormField *message;
    SendButton *send;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(withOpacity(palette::white, 0.04));
        p.setPen(QPen(withOpacity(palette::white, 0.08), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
        drawElidedText(p, QRectF(kBoxPadding, kBoxPadding, width() - 2 * kBoxPadding, 18), textFont(13, 500),
                       withOpacity(palette::white, 0.7), QStringLiteral("Neuen Request senden"));
    }
};

}  // namespace

// The widgets belong to their Qt parents, so these pointers are borrowed. They are null until
// buildWidgets() has run, which must come before sync(), relayout() or key().
struct SongRequestScreen::State {
    SongRequestScreen *q;
    SongRequestModel *model;
    TitledColumn *column = nullptr;
    RefreshScrollArea *list = nullptr;
    QWidget *content = nullptr;
    LinkBox *linkBox = nullptr;
    FormBox *form = nullptr;
    RequestListView *requests = nullptr;
    // Viewport width of the last relayout(), or -1 before the first one; sync() leaves the layout
    // alone until then.
    int contentWidth = -1;
    Timing time;

    State(SongRequestScreen *screen, std::shared_ptr<const RequestService> service, Timing t)
        : q(screen), model(new SongRequestModel(std::move(service), screen)), time(std::move(t)) {}

    void buildWidgets() {
        auto *layout = new QVBoxLayout(q);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *background = new AnimatedGlowBackground(q);
        layout->addWidget(background);
        column = new TitledColumn(background);
        background->setChild(column);

        list = new RefreshScrollArea(time.scheduler, column);
        list->setAccessibleName(kTitle);
        content = new QWidget(list);
        list->setWidget(content);
        list->viewport()->setObjectName(QStringLiteral("requestListViewport"));
        list->setStyleSheet(QStringLiteral(
            "QScrollArea, QWidget#requestListViewport { background: transparent; }"
            "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
            "QScrollBar::handle:vertical { background: rgba(255,255,255,40); border-radius: 3px; min-height: 30px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
        list->viewport()->setAutoFillBackground(false);
        // QScrollArea::setWidget() turns auto-fill on for the widget it is given, so this has to
        // come after it; otherwise the content would cover the glow background.
        content->setAutoFillBackground(false);

        // Created in the order Tab walks them.
        linkBox = new LinkBox(content);
        form = new FormBox(content);
        requests = new RequestListView(*time.clock, content);

        list->setOnViewportWidth([this](int width) { relayout(width); });
        list->setOnRefresh([this]() -> QCoro::Task<> { return model->loadRequests(); });
        column->onResize = [this] {
            const int top = titleAreaHeight();
            list->setGeometry(0, top, column->width(), std::max(0, column->height() - top));
        };

        // textEdited fires for the user's typing but not for setText(), so the text sync() writes
        // back does not return to the model as an edit.
        QObject::connect(linkBox->field(), &QLineEdit::textEdited, model, &SongRequestModel::setLink);
        linkBox->searchButton()->setOnTap([this] { runDetached(model->resolveSpotify(), kResolveLogContext); });
        QObject::connect(form->artist, &FormField::edited, model, &SongRequestModel::setArtist);
        QObject::connect(form->title, &FormField::edited, model, &SongRequestModel::setTitle);
        QObject::connect(form->requester, &FormField::edited, model, &SongRequestModel::setRequester);
        QObject::connect(form->message, &FormField::edited, model, &SongRequestModel::setMessage);
        form->send->setOnTap([this] { submit(); });
        // The filter routes key presses from the four editors and the send button to key(). The
        // link field is left out, so Ctrl+Enter there does not send.
        for (FormField *f : fields()) f->editor()->installEventFilter(q);
        form->send->installEventFilter(q);

        QObject::connect(model, &SongRequestModel::changed, q, [this] { sync(); });
        QObject::connect(model, &SongRequestModel::messageRaised, q, [this](const RequestMessage &m) {
            showNotice(q, m.text, NoticeStyle{QColor::fromRgba(m.color), 10, QColor(Qt::transparent)});
        });
    }

    // The order matters: sync() pairs it by index with its array of errors, submit() takes the
    // first failing field from it and key() walks it to find the next one.
    std::array<FormField *, 4> fields() const { return {form->artist, form->title, form->requester, form->message}; }

    // Starts the model's submission and looks at the outcome straight away. A submission under way
    // or a form without errors ends here; otherwise the refused fields are gathered. With title
    // and message refused, title gets the focus and the announcement names title, then message.
    void submit() {
        runDetached(model->submitRequest(), kSubmitLogContext);
        // The form is checked before anything is sent: a refusal is known now. It is said, and the
        // focus goes to the first field to mend (the button it was on may have moved out of sight).
        if (model->submitting() || !model->errors().any()) return;
        QStringList missing;
        FormField *first = nullptr;
        for (FormField *f : fields()) {
            if (!f->error()) continue;
            if (!first) first = f;
            missing << f->editor()->accessibleName();
        }
        if (!first) return;
        first->editor()->setFocus(Qt::OtherFocusReason);
        list->ensureWidgetVisible(first);
        announce(q, QStringLiteral("Nicht gesendet. Bitte ausfüllen: ") + missing.join(QStringLiteral(", ")));
    }

    // Brings the widgets in step with the model.
    void sync() {
        const RequestFields &texts = model->texts();
        // setText() on a QLineEdit moves the cursor to the end. Typing can come back here through
        // setLink() and changed, so without the comparison a letter put into the middle of the
        // link would throw the cursor out of place.
        if (linkBox->field()->text() != texts.link) linkBox->field()->setText(texts.link);
        form->artist->setText(texts.artist);
        form->title->setText(texts.title);
        form->requester->setText(texts.requester);
        form->message->setText(texts.message);
        form->artist->setLocked(model->fieldsLocked());
        form->title->setLocked(model->fieldsLocked());

        bool heightsChanged = false;
        const FormErrors &errors = model->errors();
        const std::array<std::optional<QString>, 4> shownErrors{errors.artist, errors.title, errors.requester,
                                                                errors.message};
        const auto all = fields();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i]->error() == shownErrors[i]) continue;
            all[i]->setError(shownErrors[i]);
            heightsChanged = true;
        }
        form->send->setBusy(model->submitting());
        linkBox->setResolving(model->resolving());
        if (requests->setState(model->requestsLoading(), model->requests())) heightsChanged = true;
        if (heightsChanged && contentWidth >= 0) relayout(contentWidth);
    }

    // Stacks link box, form and list for a viewport of this width. Form and list are measured for
    // the inner width before they are placed, since their height decides where the next piece
    // starts. With a 700 px column in a 900 px viewport, left is 100 plus kSideMargin.
    void relayout(int width) {
        contentWidth = width;
        const int columnWidth = std::min(width, kColumnMaxWidth);
        const int left = (width - columnWidth) / 2 + kSideMargin;
        const int inner = std::max(0, columnWidth - 2 * kSideMargin);
        int y = 0;
        linkBox->setGeometry(left, y, inner, LinkBox::kHeight);
        y += LinkBox::kHeight + 12;
        const int formHeight = form->relayout(inner);
        form->setGeometry(left, y, inner, formHeight);
        y += formHeight + 24;
        const int listHeight = requests->relayout(inner);
        requests->setGeometry(left, y, inner, listHeight);
        y += listHeight + 20 + kBottomMargin;
        content->setFixedSize(width, y);
    }

    // Enter in a one-line form field moves on; Ctrl+Enter in the form sends.
    bool key(QObject *watched, QKeyEvent *event) {
        // Returns true when the key is used up, which stops it before the watched widget sees it;
        // false lets the widget handle it.
        const int k = event->key();
        if (k != Qt::Key_Return && k != Qt::Key_Enter) return false;
        // Enter on the number pad carries KeypadModifier; masking it makes both Enter keys compare
        // alike.
        const auto mods = event->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::ControlModifier) {
            // Repeats of a held Ctrl+Enter are swallowed without sending again.
            if (!event->isAutoRepeat()) submit();
            return true;
        }
        // An editor that is not a QLineEdit keeps plain Enter for itself, and so does the send
        // button.
        if (mods != Qt::NoModifier || !qobject_cast<QLineEdit *>(watched)) return false;
        const auto all = fields();
        const auto at = std::find_if(all.begin(), all.end(), [&](FormField *f) { return f->editor() == watched; });
        if (at == all.end()) return false;
        for (auto next = at + 1; next != all.end(); ++next) {
            if ((*next)->isLocked()) continue;
            (*next)->editor()->setFocus(Qt::TabFocusReason);
            return true;
        }
        form->send->setFocus(Qt::TabFocusReason);
        return true;
    }
};

// buildWidgets() comes first because sync() writes into the widgets, and the load last, so that a
// change it reports at once finds the connections made.
SongRequestScreen::SongRequestScreen(std::shared_ptr<const RequestService> service, Timing time, QWidget *parent)
    : QWidget(parent), _d(std::make_unique<State>(this, std::move(service), std::move(time))) {
    setAccessibleName(QStringLiteral("Requests"));
    _d->buildWidgets();
    _d->sync();
    runDetached(_d->model->loadRequests(), kLoadLogContext);
}

// The lambdas connected to the model capture State, which _d frees before QWidget deletes the
// remaining children; leaving the model to Qt would let it outlive State.
SongRequestScreen::~SongRequestScreen() {
    // The model goes first, so that nothing it reports reaches half-destroyed widgets.
    delete _d->model;
}

bool SongRequestScreen::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && _d->key(watched, static_cast<QKeyEvent *>(event))) return true;
    return QWidget::eventFilter(watched, event);
}

SongRequestModel &SongRequestScreen::model() const { return *_d->model; }
RefreshScrollArea *SongRequestScreen::list() const { return _d->list; }
LinkBox *SongRequestScreen::linkBox() const { return _d->linkBox; }
FormField *SongRequestScreen::artistField() const { return _d->form->artist; }
FormField *SongRequestScreen::titleField() const { return _d->form->title; }
FormField *SongRequestScreen::requesterField() const { return _d->form->requester; }
FormField *SongRequestScreen::messageField() const { return _d->form->message; }
SendButton *SongRequestScreen::sendButton() const { return _d->form->send; }
RequestListView *SongRequestScreen::requestList() const { return _d->requests; }

}  // namespace tamsel
