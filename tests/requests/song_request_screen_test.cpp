// The song-request tab's wiring, offscreen, on a held fake HTTP client: taps and keys reach the
// right operation, the form and the list show the state, and answers after the tab is gone do
// nothing. Controls are found by their accessible names.
#include "requests/song_request_screen.h"

#include "platform/debug_log.h"
#include "platform/fake_http_client.h"
#include "platform/virtual_time.h"
#include "requests/request_widgets.h"
#include "requests/song_request_model.h"
#include "test_printers.h"
#include "ui/accessibility.h"
#include "ui/controls/refresh_scroll_area.h"
#include "ui/notices.h"
#include "ui/per_window.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tamsel {
namespace {

const QString kRequests = QStringLiteral("/fm/api/requests");
const QString kSpotify = QStringLiteral("/fm/api/spotify");

// Types text as key presses that carry it (QTest's key clicks know only ASCII).
void typeText(QWidget *w, const QString &text) {
    // Walks UTF-16 units but sends whole characters: the emoji 🎶 takes two units, so n is 2, both
    // go into one key press, and i skips the second. "Grüße 🎶" has 8 units and gives 7 presses.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() ? 2 : 1;
        const QString unit = text.mid(i, n);
        i += n - 1;
        // Only the space gets a real key code, since a control may act on Key_Space itself; for
        // other characters the editor inserts the text the event carries, and the code 0 is
        // enough.
        const int key = unit == u" " ? int(Qt::Key_Space) : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, unit);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, unit);
        QApplication::sendEvent(w, &release);
    }
}

// Shows a real SongRequestScreen on a held client and virtual time, and gives the tests helpers
// that look up controls by accessible name, press them and type into them. Each test starts with
// an active window, an empty list and no waiting call. The helpers search the screen anew at each
// use, so a name finds what is visible at that moment.
class SongRequestScreenTest : public ::testing::Test {
protected:
    SongRequestScreenTest() {
        // Must come before the screen is made: the screen starts its first load by itself, and the
        // checks below expect to find that load waiting.
        http->hold(true);
        screen = std::make_unique<SongRequestScreen>(std::make_shared<RequestService>(http, LiveSettings::defaults()),
                                                     Timing{time.get(), time});
        screen->resize(800, 1400);
        screen->show();
        QApplication::setActiveWindow(screen.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        // The first load of the list, started by the tab itself.
        EXPECT_EQ(http->pendingCount(), 1);
        EXPECT_EQ(http->pendingRequest(0).url.path(), kRequests);
        // Answered with an empty list so that pendingCount() starts at 0 in each test. The call
        // still counts in requestCount() for this path.
        http->complete(0, HttpResponse::answer(200, QStringLiteral("[]")));
    }
    ~SongRequestScreenTest() override {
        // The screen goes first, so the failures given to leftover calls reach no living tab.
        screen.reset();
        while (http->pendingCount() > 0) http->complete(0, HttpResponse::failure(QStringLiteral("test ended")));
    }

    // The visible widget with this accessible name; a control before a group of the same name.
    QWidget *named(const QString &name) const {
        QWidget *group = nullptr;
        for (QWidget *w : screen->findChildren<QWidget *>()) {
            // Hidden widgets are passed over, so a name that is found also proves that the widget
            // is shown.
            if (!w->isVisible() || QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name) != name) continue;
            // A widget that can take the focus wins at once; one that cannot is only remembered,
            // the first of them, and returned when no focusable one has the name.
            if (w->focusPolicy() != Qt::NoFocus) return w;
            if (!group) group = w;
        }
        if (group) return group;
        ADD_FAILURE() << "no control named " << name.toStdString();
        return nullptr;
    }
    // Presses a control as assistive technology or a click does.
    void press(const QString &name) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(named(name));
        // ASSERT_TRUE leaves only this helper, not the calling test, so callers check the effect
        // of the press themselves.
        ASSERT_TRUE(iface->actionInterface());
        // The action goes through the accessibility interface, so it needs neither the position of
        // the control nor the focus.
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    void type(const QString &field, const QString &text) {
        QWidget *w = named(field);
        w->setFocus(Qt::TabFocusReason);
        typeText(w, text);
    }
    QString textOf(const QString &field) const {
        QWidget *w = named(field);
        // Single-line fields are QLineEdits; whatever is not one is taken for the message's
        // QPlainTextEdit without a check, so field must name a text editor.
        if (auto *line = qobject_cast<QLineEdit *>(w)) return line->text();
        return static_cast<QPlainTextEdit *>(w)->toPlainText();
    }
    void fillForm() {
        type(QStringLiteral("Künstler"), QStringLiteral("Nena"));
        type(QStringLiteral("Titel"), QStringLiteral("99 Luftballons"));
        type(QStringLiteral("Dein Name"), QStringLiteral("Jörg"));
        type(QStringLiteral("Nachricht (optional)"), QStringLiteral("Grüße 🎶"));
    }
    QString notice() const { return NoticeHost::of(screen.get())->currentText(); }

    LogCapture log;
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<VirtualTime> time = VirtualTime::create();
    std::unique_ptr<SongRequestScreen> screen;
};

TEST_F(SongRequestScreenTest, ASecondTapWhileSendingSendsNothingAndSuccessKeepsOnlyTheName) {
    fillForm();
    type(QStringLiteral("Spotify-Link (optional)"), QStringLiteral("spotify:track:1"));
    press(QStringLiteral("Request senden"));
    ASSERT_EQ(http->pendingCount(), 1);
    EXPECT_EQ(http->pendingRequest(0).method, QByteArray("POST"));
    EXPECT_TRUE(screen->sendButton()->isBusy());
    // Busy: a click and Ctrl+Enter are both ignored.
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton, {}, screen->sendButton()->boxRect().center().toPoint());
    QTest::keyClick(named(QStringLiteral("Titel")), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(http->pendingCount(), 1);
    // Loading and sending share this path, so the count covers both; a second tap that got through
    // would make it 3.
    EXPECT_EQ(http->requestCount(kRequests), 2);  // the first load and this one post

    http->complete(0, HttpResponse::answer(201, QStringLiteral("{}")));
    EXPECT_FALSE(screen->sendButton()->isBusy());
    EXPECT_EQ(textOf(QStringLiteral("Dein Name")), QStringLiteral("Jörg"));
    for (const char *field : {"Künstler", "Titel", "Nachricht (optional)", "Spotify-Link (optional)"}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(textOf(QString::fromUtf8(field)), QString());
    }
    EXPECT_EQ(notice(), QStringLiteral("Song-Request gesendet!"));
    // The list reloads and shows the new request.
    ASSERT_EQ(http->pendingCount(), 1);
    http->complete(0, HttpResponse::answer(200, QStringLiteral(R"([{"artist":"Nena","title":"99 Luftballons",
        "requester":"Jörg","status":"pending"}])")));
    // The one object in the answer becomes one card, named from its artist and title, and the
    // heading shows the count.
    ASSERT_EQ(screen->requestList()->cards().size(), 1u);
    EXPECT_NE(named(QStringLiteral("Nena - 99 Luftballons")), nullptr);
    EXPECT_NE(named(QStringLiteral("Requests (1)")), nullptr);
}

TEST_F(SongRequestScreenTest, RequiredFieldsAreCheckedOnlyByTheButton) {
    type(QStringLiteral("Künstler"), QStringLiteral("Nena"));
    type(QStringLiteral("Dein Name"), QStringLiteral("   "));
    EXPECT_EQ(screen->titleField()->error(), std::nullopt);  // typing checks nothing
    press(QStringLiteral("Request senden"));
    // The title is empty and the name is only blanks, so the press is refused before anything is
    // sent.
    EXPECT_EQ(http->pendingCount(), 0);
    EXPECT_EQ(screen->artistField()->error(), std::nullopt);
    EXPECT_EQ(screen->titleField()->error(), QStringLiteral("Pflichtfeld"));
    EXPECT_EQ(screen->requesterField()->error(), QStringLiteral("Pflichtfeld"));
    EXPECT_EQ(screen->messageField()->error(), std::nullopt);
    // A refusal is said, the focus goes to the first field to mend, and each field tells whether
    // it is required and what is wrong with it.
    EXPECT_EQ(perWindow<LiveRegion>(screen.get())->lastText(),
              QStringLiteral("Nicht gesendet. Bitte ausfüllen: Titel, Dein Name"));
    EXPECT_EQ(screen->focusWidget(), named(QStringLiteral("Titel")));
    const auto description = [this](const char *field) {
        return QAccessible::queryAccessibleInterface(named(QString::fromUtf8(field)))->text(QAccessible::Description);
    };
    // Both texts contain Pflichtfeld but mean different things: with the prefix it is the error,
    // alone it marks a required field that is filled in. The optional message gets no description.
    EXPECT_EQ(description("Titel"), QStringLiteral("ungültig: Pflichtfeld"));
    EXPECT_EQ(description("Künstler"), QStringLiteral("Pflichtfeld"));
    EXPECT_EQ(description("Nachricht (optional)"), QString());
    // The error stays while the listener types, until the next press.
    type(QStringLiteral("Titel"), QStringLiteral("99 Luftballons"));
    EXPECT_EQ(screen->titleField()->error(), QStringLiteral("Pflichtfeld"));
    type(QStringLiteral("Dein Name"), QStringLiteral("Jörg"));
    press(QStringLiteral("Request senden"));
    EXPECT_EQ(screen->titleField()->error(), std::nullopt);
    EXPECT_EQ(http->pendingCount(), 1);
}

TEST_F(SongRequestScreenTest, AResolvedLinkLocksArtistAndTitleUntilTheLinkIsEdited) {
    type(QStringLiteral("Künstler"), QStringLiteral("alt"));
    type(QStringLiteral("Spotify-Link (optional)"), QStringLiteral("https://open.spotify.com/track/x?si=1&a=b"));
    // Enter in the link field starts nothing; the search button does.
    QTest::keyClick(named(QStringLiteral("Spotify-Link (optional)")), Qt::Key_Return);
    EXPECT_EQ(http->pendingCount(), 0);
    press(QStringLiteral("Link suchen"));
    ASSERT_EQ(http->pendingCount(), 1);
    EXPECT_EQ(http->pendingRequest(0).url.path(), kSpotify);
    EXPECT_TRUE(screen->linkBox()->isResolving());
    EXPECT_FALSE(screen->linkBox()->searchButton()->isTappable());
    http->complete(0, HttpResponse::answer(200, QStringLiteral(R"({"artist":"Nena","title":"Leuchtturm"})")));
    EXPECT_FALSE(screen->linkBox()->isResolving());
    EXPECT_EQ(notice(), QStringLiteral("Geladen: Nena - Leuchtturm"));

    for (FormField *f : {screen->artistField(), screen->titleField()}) {
        SCOPED_TRACE(f->label().toStdString());
        EXPECT_TRUE(f->isLocked());
        // Without a focus policy the field drops out of the Tab order, and read-only keeps out
        // keys sent to it directly; the two are checked apart because either could be lost alone.
        EXPECT_EQ(f->editor()->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(static_cast<QLineEdit *>(f->editor())->isReadOnly());
        EXPECT_EQ(static_cast<QLineEdit *>(f->editor())->placeholderText(), QString());
    }
    EXPECT_EQ(textOf(QStringLiteral("Künstler")), QStringLiteral("Nena"));
    EXPECT_EQ(textOf(QStringLiteral("Titel")), QStringLiteral("Leuchtturm"));
    EXPECT_FALSE(screen->requesterField()->isLocked());

    // Typed keys cannot change a locked field.
    typeText(screen->artistField()->editor(), QStringLiteral("xyz"));
    // typeText() sends to the editor itself, without focus, so this covers keys that reach the
    // field by some other way than Tab.
    EXPECT_EQ(textOf(QStringLiteral("Künstler")), QStringLiteral("Nena"));

    // One typed character in the link is enough to unlock both fields. The looked-up texts stay
    // and can be edited again.
    type(QStringLiteral("Spotify-Link (optional)"), QStringLiteral("2"));
    EXPECT_FALSE(screen->artistField()->isLocked());
    EXPECT_FALSE(screen->titleField()->isLocked());
    EXPECT_EQ(textOf(QStringLiteral("Künstler")), QStringLiteral("Nena"));
    EXPECT_EQ(screen->artistField()->editor()->focusPolicy(), Qt::StrongFocus);
}

TEST_F(SongRequestScreenTest, PlainTextIsRefusedWithoutAsking) {
    type(QStringLiteral("Spotify-Link (optional)"), QStringLiteral("Nena Leuchtturm"));
    press(QStringLiteral("Link suchen"));
    EXPECT_EQ(http->pendingCount(), 0);
    EXPECT_EQ(notice(), QStringLiteral("Bitte gib einen gültigen Spotify-Link ein"));
}

TEST_F(SongRequestScreenTest, TheTabGoneWhileCallsAreOpenCrashesNothing) {
    fillForm();
    type(QStringLiteral("Spotify-Link (optional)"), QStringLiteral("spotify:track:1"));
    press(QStringLiteral("Request senden"));
    press(QStringLiteral("Link suchen"));
    // The reload joins the send and the lookup, none of which waits for another, so three calls
    // are open at once.
    screen->list()->startRefresh();
    ASSERT_EQ(http->pendingCount(), 3);
    screen.reset();
    // The answers come in the order the calls were started. With the tab alive, the 201 would
    // start a reload and leave a call waiting.
    http->complete(0, HttpResponse::answer(201, QStringLiteral("{}")));
    http->complete(0, HttpResponse::answer(200, QStringLiteral(R"({"artist":"A","title":"T"})")));
    http->complete(0, HttpResponse::answer(200, QStringLiteral("[]")));
    EXPECT_EQ(http->pendingCount(), 0);  // nothing reloads after the success
}

TEST_F(SongRequestScreenTest, KeysWalkTheFormInVisualOrderAndCtrlEnterSends) {
    // Tab order from the link field onwards, locked fields aside.
    QWidget *w = named(QStringLiteral("Spotify-Link (optional)"));
    w->setFocus(Qt::TabFocusReason);
    QStringList order;
    // Each round notes the focused control, then presses Tab, so seven rounds record the start and
    // the six controls after it. Where the last Tab leads is not checked.
    for (int i = 0; i < 7; ++i) {
        order << QApplication::focusWidget()->accessibleName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, (QStringList{"Spotify-Link (optional)", "Link suchen", "Künstler", "Titel", "Dein Name",
                                  "Nachricht (optional)", "Request senden"}));

    // Enter moves from one single-line field to the next; Space types a space.
    named(QStringLiteral("Künstler"))->setFocus(Qt::TabFocusReason);
    typeText(QApplication::focusWidget(), QStringLiteral("Die Ärzte"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), named(QStringLiteral("Titel")));
    typeText(QApplication::focusWidget(), QStringLiteral("Westerland"));
    // The keypad's Enter is a key of its own, Qt::Key_Enter, beside Qt::Key_Return, so both are
    // tried.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(QApplication::focusWidget(), named(QStringLiteral("Dein Name")));
    typeText(QApplication::focusWidget(), QStringLiteral("Jörg"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), named(QStringLiteral("Nachricht (optional)")));
    // In the message Enter breaks the line; Ctrl+Enter sends.
    typeText(QApplication::focusWidget(), QStringLiteral("a"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    typeText(QApplication::focusWidget(), QStringLiteral("b"));
    EXPECT_EQ(textOf(QStringLiteral("Nachricht (optional)")), QStringLiteral("a\nb"));
    // Four Enter presses have gone by, three that moved the focus and one line break, and none has
    // sent the form.
    EXPECT_EQ(http->pendingCount(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(http->pendingCount(), 1);
    // Compared byte for byte, so the order of the keys counts too. In the raw string \n stays a
    // backslash and an n, which is JSON's escape for the line break typed above, and the link that
    // was left empty is sent as null.
    EXPECT_EQ(http->pendingRequest(0).body,
              QString::fromUtf8(R"({"artist":"Die Ärzte","title":"Westerland","requester":"Jörg",)"
                                R"("message":"a\nb","spotifyUrl":null})")
                  .toUtf8());
}

TEST_F(SongRequestScreenTest, TheListShowsAtMostFiftyCardsAndPullToRefreshReloadsIt) {
    QString body = QStringLiteral("[");
    // Each object ends with a comma, so the 42 that closes the array also keeps the JSON valid.
    // That makes 121 elements, of which 120 are requests.
    for (int i = 0; i < 120; ++i) body += QStringLiteral(R"({"artist":"A%1","title":"T","status":"played"},)").arg(i);
    body += QStringLiteral("42]");  // an element that is no object is skipped
    screen->list()->startRefresh();
    EXPECT_TRUE(screen->list()->isRefreshing());
    ASSERT_EQ(http->pendingCount(), 1);
    http->complete(0, HttpResponse::answer(200, body));
    EXPECT_FALSE(screen->list()->isRefreshing());
    EXPECT_EQ(screen->requestList()->cards().size(), 50u);
    // The heading counts the whole list, 120, while only 50 cards are built.
    EXPECT_NE(named(QStringLiteral("Requests (120)")), nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(screen->requestList()->cards()[0])->role(), QAccessible::ListItem);

    // A failed reload keeps the list; an empty array replaces it by the empty state.
    screen->list()->startRefresh();
    http->complete(0, HttpResponse::failure(QStringLiteral("no route")));
    EXPECT_EQ(screen->requestList()->cards().size(), 50u);
    // The whole log is compared, so the loads that succeeded must have logged nothing.
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("Load requests error: no route")}));
    screen->list()->startRefresh();
    http->complete(0, HttpResponse::answer(200, QStringLiteral("[]")));
    EXPECT_TRUE(screen->requestList()->cards().empty());
    EXPECT_EQ(screen->requestList()->body(), RequestListLayout::empty);
    EXPECT_NE(named(QStringLiteral("Noch keine Requests")), nullptr);
}

// A message far over the server's 500 characters (a broken or hostile answer) is laid out as the
// 500 characters shown, not whole: the card is as high as for the cut text.
TEST_F(SongRequestScreenTest, ALongMessageIsLaidOutCutToWhatTheServerTakes) {
    SongRequest request;
    request.artist = QStringLiteral("A");
    request.title = QStringLiteral("T");
    request.message = QStringLiteral("Grüße ").repeated(20000);
    SongRequest shown = request;
    shown.message = request.message.left(kMaxShownMessage) + QStringLiteral("…");
    EXPECT_EQ(shownMessage(request.message), shown.message);
    // Equal heights at the same width show that the height is worked out from the cut text; laying
    // out all 120000 characters (6 times 20000) would give a far taller card.
    EXPECT_EQ(requestCardHeight(request, 420), requestCardHeight(shown, 420));

    // The message is joined into the JSON by hand, which works because it has no quotes,
    // backslashes or line breaks that would need escaping.
    QString body = QStringLiteral(R"([{"artist":"A","title":"T","status":"played","message":")") + request.message +
                   QStringLiteral("\"}]");
    screen->list()->startRefresh();
    http->complete(0, HttpResponse::answer(200, body));
    // Read on the worker: the answer is big.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->requestList()->cards().empty(); }, 10000));
    ASSERT_EQ(screen->requestList()->cards().size(), 1u);
    const QString description =
        QAccessible::queryAccessibleInterface(screen->requestList()->cards()[0])->text(QAccessible::Description);
    // Room for the 500 characters, the ellipsis and some words around them, but not for the full
    // message.
    EXPECT_LT(description.size(), 600) << "the screen reader hears the shown text";
}

}  // namespace
}  // namespace tamsel
