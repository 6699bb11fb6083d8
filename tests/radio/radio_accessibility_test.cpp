// The radio tab as a listener with a keyboard and a screen reader meets it, on offscreen widgets:
// what each control tells assistive technology (role, name, states), the Tab order, focus scrolled
// clear of the navigation bar, what is read out, and a pull of the list that must not leave a card
// pressed. The service runs on a fake HTTP client and virtual time, the player is a fake.
#include "audio/fm_base_handler.h"
#include "fake_playback.h"
#include "live/live_radio_service.h"
#include "platform/clipboard.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_http_client.h"
#include "platform/local_prefs.h"
#include "platform/method_channel.h"
#include "platform/virtual_time.h"
#include "radio/mini_player_bar.h"
#include "radio/player_screen.h"
#include "radio/station_card.h"
#include "radio_world.h"
#include "ui/accessibility.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/refresh_scroll_area.h"
#include "ui/glass_nav_bar.h"
#include "ui/notices.h"
#include "ui/per_window.h"
#include "ui/theme.h"
#include "ui/window_timing.h"

#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

namespace tamsel {
namespace {

// The responder looks answers up by r.url.path(), so these keys are bare paths without host or
// query.
const QString kStations = QStringLiteral("/fm/api/stations");
const QString kStatuses = QStringLiteral("/api/stream/statuses");

// The order here is the order in which the cards come up in the Tab walk below, and the six
// entries give twelve of the 13 stops counted in the scrolling test, a card and a heart each. Rock
// and Bald are the two that are not available, so their cards show fixed texts instead of a track.
const char *kStationList = R"({"stations":[
    {"id":"pop","name":"Pop","genre":"Charts","availability":"available","streamUrl":"https://s/pop"},
    {"id":"rock","name":"Rock","genre":"Rock","availability":"maintenance","streamUrl":"https://s/rock"},
    {"id":"live","name":"Live","genre":"Studio","availability":"available","streamUrl":"https://s/live"},
    {"id":"soon","name":"Bald","genre":"Neu","availability":"coming_soon","streamUrl":"https://s/soon"},
    {"id":"jazz","name":"Jazz","genre":"Jazz","availability":"available","streamUrl":"https://s/jazz"},
    {"id":"chill","name":"Chill","genre":"Lounge","availability":"available","streamUrl":"https://s/chill"}]})";

// What assistive technology learns about a widget, as one comparable row.
struct Presented {
    // NoRole with empty strings is the row for a widget without an accessible interface.
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    // Compared as plain text, so an expected string must list the words in the order presented()
    // appends them.
    QString states;  // the states that matter here, space-separated
    QString description;
    bool operator==(const Presented &) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints both rows when a comparison fails.
// The role is written in hex, and std::dec puts the stream back for whatever is printed next.
std::ostream &operator<<(std::ostream &out, const Presented &p) {
    return out << "{role 0x" << std::hex << p.role << std::dec << ", \"" << p.name.toStdString() << "\", ["
               << p.states.toStdString() << "], \"" << p.description.toStdString() << "\"}";
}

// Reads the widget through its QAccessibleInterface, the way a screen reader does, not through the
// widget's own getters. Without an interface it returns the default row, so the comparison fails
// instead of dereferencing null.
Presented presented(QWidget *w) {
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    if (!iface) return {};
    const QAccessible::State s = iface->state();
    // States outside this list, such as focused or invisible, are dropped, so a row does not
    // depend on which widget has the focus at the moment.
    QStringList states;
    if (s.focusable) states << QStringLiteral("focusable");
    if (s.checkable) states << QStringLiteral("checkable");
    if (s.checked) states << QStringLiteral("checked");
    if (s.selected) states << QStringLiteral("selected");
    if (s.pressed) states << QStringLiteral("pressed");
    if (s.disabled) states << QStringLiteral("disabled");
    return {iface->role(), iface->text(QAccessible::Name), states.join(QLatin1Char(' ')),
            iface->text(QAccessible::Description)};
}

// RadioWorld is a base class, so it is built before the members below and destroyed after them;
// the service therefore outlives the handler and the window that use it.
class RadioAccessibilityTest : public ::testing::Test, protected RadioWorld {
protected:
    RadioAccessibilityTest() {
        answers[kStations] = HttpResponse::answer(200, QString::fromUtf8(kStationList));
        // Each entry covers a different shape of status: Pop has artist and title, Live sends its
        // listener count as a string and only a stream title, Jazz and Chill have no track at all,
        // Rock is null and Bald is absent.
        answers[kStatuses] = HttpResponse::answer(
            200, QStringLiteral(R"({"pop":{"listeners":4,"artist":"Queen","title":"Bohemian Rhapsody"},
                                    "live":{"listeners":"3","stream_title":"Studio"},"jazz":{"listeners":1},
                                    "chill":{"listeners":2},"rock":null})"));
        answers[QStringLiteral("/fm/api/schedule")] = HttpResponse::answer(200, QStringLiteral("[]"));
        // The table is read anew for every request, so an entry changed during a test counts from
        // the next request on. A path that is not in it gets a failure, not an empty answer.
        http->setResponder([this](const HttpRequest &r) {
            return answers.value(r.url.path(), HttpResponse::failure(QStringLiteral("no route")));
        });
        handler = handlerOnFakePlayer(time, &player);
        setAppClipboard(&clipboard);
    }
    // The window goes first, while the handler its widgets reach through the AudioLink and the
    // clipboard set for the app still exist. The app's clipboard is then unset because it points
    // at a member that is about to be destroyed.
    ~RadioAccessibilityTest() override {
        window.reset();
        setAppClipboard(nullptr);
    }

    // The radio tab filling a window, with a navigation bar over its bottom as in the shell.
    PlayerScreen &open(QSize size = QSize(1280, 720)) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        // The link asks for the handler on each call instead of keeping a pointer to it.
        screen = new PlayerScreen(*service, AudioLink{[this] { return handler.get(); }, {}}, {}, window.get());
        screen->setGeometry(window->rect());
        // Created after the screen, the bar is stacked above it; the screen fills the whole
        // window, so the bar covers the lower end of the list.
        nav =
            new GlassNavBar({{icons::radio, QStringLiteral("Radio")}, {icons::queueMusic, QStringLiteral("Requests")}},
                            {}, window.get());
        nav->setGeometry(0, size.height() - nav->sizeHint().height(), size.width(), nav->sizeHint().height());
        window->show();
        QApplication::setActiveWindow(window.get());
        // Key clicks go to QApplication::focusWidget(), which needs an active window. EXPECT is
        // used because ASSERT can only return from a void function, and this one returns a
        // reference.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        setWindowTiming(window.get(), {time.get(), time});
        return *screen;
    }
    StationCard *card(const char *id) { return screen->grid()->cardFor(QString::fromUtf8(id)); }
    // Takes the first visible widget whose accessible name matches exactly, and gives nullptr if
    // there is none; hidden widgets of the same name are passed over.
    QWidget *named(const QString &accessibleName) {
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->accessibleName() == accessibleName && w->isVisible()) return w;
        return nullptr;
    }
    // A null point stands for the middle of the widget, so an explicit (0, 0) also clicks the
    // centre.
    void click(QWidget *w, QPoint at = {}) {
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    }
    // The controls Tab visits, in order, from the one with focus until it comes round again;
    // onFocus sees each as it gets focus.
    std::vector<QWidget *> tabOrder(const std::function<void(QWidget *)> &onFocus = {}) {
        std::vector<QWidget *> order;
        QWidget *first = QApplication::focusWidget();
        // The limit of 60 ends the walk if the focus gets caught in a circle that leaves out the
        // first control. With no focus at the start the result is empty.
        for (QWidget *w = first; w && order.size() < 60;) {
            order.push_back(w);
            // Called before the next Tab, so the callback sees the list scrolled as this control
            // left it.
            if (onFocus) onFocus(w);
            QTest::keyClick(w, Qt::Key_Tab);
            w = QApplication::focusWidget();
            if (w == first) break;
        }
        return order;
    }

    QHash<QString, HttpResponse> answers;
    FakeAudioPlayer *player = nullptr;
    std::unique_ptr<FmBaseHandler> handler;
    FakeClipboard clipboard;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child, like nav; both pointers are valid only as long as that
    // window.
    PlayerScreen *screen = nullptr;
    GlassNavBar *nav = nullptr;
};

TEST_F(RadioAccessibilityTest, EveryControlTellsItsRoleNameAndStateInTabOrder) {
    open();
    click(card("pop"), QPoint(20, 60));       // plays Pop
    click(card("live")->heartButton());       // Live becomes the favourite
    time->advance(std::chrono::seconds(30));  // two polls while playing: one history entry
    ASSERT_EQ(screen->playState(), PlayState::playing);

    // From the first control (where the window's focus starts), Tab through all of them.
    named(QStringLiteral("Aktualisieren"))->setFocus(Qt::TabFocusReason);
    const QAccessible::Role button = QAccessible::Button, toggle = QAccessible::CheckBox;
    const QString plain = QStringLiteral("focusable"), unchecked = QStringLiteral("focusable checkable"),
                  checked = QStringLiteral("focusable checkable checked");
    // Twenty stops: the refresh button, three for the mini player, twelve for the cards, the
    // extras tile, the copy button of the one history entry, and two tabs. A live card's
    // description ends with the genre, as in "Jazz" or "Lounge", but Pop's ends with the artist,
    // "Queen", in place of "Charts".
    const std::vector<Presented> expected = {
        {button, "Aktualisieren", plain, ""},
        {QAccessible::Grouping, "Pop", plain, "Queen · Queen – Bohemian Rhapsody"},
        {toggle, "Stumm", unchecked, ""},
        {button, "Pause", plain, ""},
        {button, "Pop", plain, "AKTIV, läuft, LIVE, Queen – Bohemian Rhapsody, Queen"},
        {toggle, "Favorit: Pop", unchecked, ""},
        {button, "Rock", plain, "WARTUNG, In Wartung, Gleich wieder da"},
        {toggle, "Favorit: Rock", unchecked, ""},
        {button, "Live", plain, "LIVE, Studio, Studio"},
        {toggle, "Favorit: Live", checked, ""},
        {button, "Bald", plain, "BALD, Bald auf Sendung, Wir arbeiten daran"},
        {toggle, "Favorit: Bald", unchecked, ""},
        {button, "Jazz", plain, "LIVE, Neu im Tamsel-Netz., Jazz"},
        {toggle, "Favorit: Jazz", unchecked, ""},
        {button, "Chill", plain, "LIVE, Neu im Tamsel-Netz., Lounge"},
        {toggle, "Favorit: Chill", unchecked, ""},
        {button, "Wetter & mehr", plain, "Blitzer, Stau & Infos"},
        {button, "„Queen – Bohemian Rhapsody“ kopieren", plain, ""},
        {QAccessible::PageTab, "Radio", QStringLiteral("focusable selected"), ""},
        {QAccessible::PageTab, "Requests", plain, ""},
    };
    std::vector<Presented> actual;
    for (QWidget *w : tabOrder()) actual.push_back(presented(w));
    // Must stop the test on a mismatch, since the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i], expected[i]);
    }

    // Each control can be worked from the screen reader: pressing the heart of Pop toggles it.
    QAccessibleInterface *heart = QAccessible::queryAccessibleInterface(card("pop")->heartButton());
    ASSERT_NE(heart->actionInterface(), nullptr);
    // The service holds a single favourite id, so this moves the favourite from Live to Pop.
    heart->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(service->favouriteId(), QStringLiteral("pop"));
    // The name stays the same when toggled; only the checked state tells that Pop is now the
    // favourite.
    EXPECT_EQ(presented(card("pop")->heartButton()).name, QStringLiteral("Favorit: Pop"));
    EXPECT_EQ(presented(card("pop")->heartButton()).states, checked);
    // This is the card of Jazz, an available station, so pressing it selects the station.
    QAccessibleInterface *rock = QAccessible::queryAccessibleInterface(card("jazz"));
    rock->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(service->selectedId(), QStringLiteral("jazz"));
}

TEST_F(RadioAccessibilityTest, AFocusedControlIsScrolledIntoViewClearOfTheNavigationBar) {
    open(QSize(900, 720));  // three columns: the cards run far below the window's bottom
    RefreshScrollArea *list = screen->list();
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(list->bottomCover(), nav->height());
    // Both limits and each control's rectangle are taken in window coordinates, so they can be
    // compared directly.
    const int visibleTop = list->viewport()->mapTo(window.get(), QPoint(0, 0)).y();
    const int visibleBottom = nav->y();  // the bar covers the rest

    int scrolledTo = 0, inList = 0;
    tabOrder([&](QWidget *w) {
        if (!list->viewport()->isAncestorOf(w)) return;
        SCOPED_TRACE(w->accessibleName().toStdString());
        ++inList;
        const QRect r(w->mapTo(window.get(), QPoint(0, 0)), w->size());
        EXPECT_GE(r.top(), visibleTop);
        // QRect::bottom() is the last row inside the rectangle, top + height - 1. With the bar at
        // y = 640, for example, a control may reach row 639.
        EXPECT_LE(r.bottom(), visibleBottom - 1);
        scrolledTo = std::max(scrolledTo, list->verticalScrollBar()->value());
    });
    EXPECT_EQ(inList, 13);  // six cards with their hearts, the extras tile
    // Shows that the walk really had to scroll; otherwise the limits above could hold without any
    // scrolling.
    EXPECT_GT(scrolledTo, 0);

    // Shift+Tab back up scrolls back up; a click scrolls nothing.
    card("jazz")->setFocus(Qt::TabFocusReason);
    const int down = list->verticalScrollBar()->value();
    card("pop")->setFocus(Qt::BacktabFocusReason);
    EXPECT_LT(list->verticalScrollBar()->value(), down);
    const int before = list->verticalScrollBar()->value();
    // Only the focus reason differs from the calls above: the list follows keyboard focus but
    // stays put for the mouse.
    card("chill")->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(list->verticalScrollBar()->value(), before);
}

TEST_F(RadioAccessibilityTest, ThePlayingStationAndNoticesAreReadOut) {
    open();
    click(card("pop"), QPoint(20, 60));
    LiveRegion *region = perWindow<LiveRegion>(window.get());
    ASSERT_EQ(region->announcements(), 1);
    EXPECT_EQ(region->lastText(), QStringLiteral("Pop läuft"));
    EXPECT_EQ(presented(region).role, QAccessible::Notification);

    // A drop-out that reconnects is shown by the bar, not read out again; polls say nothing.
    player->dropStream();
    time->advance(std::chrono::seconds(20));
    // The player must be playing again here, or the unchanged count would only show that the
    // reconnect had not happened yet.
    ASSERT_EQ(screen->playState(), PlayState::playing);
    EXPECT_EQ(region->announcements(), 1);

    screen->miniPlayer()->togglePlay();
    EXPECT_EQ(region->lastText(), QStringLiteral("Pop pausiert"));
    click(card("live"), QPoint(20, 60));
    EXPECT_EQ(region->lastText(), QStringLiteral("Live läuft"));
    // One for Pop starting, one for the pause, one for Live starting.
    EXPECT_EQ(region->announcements(), 3);

    // A notice is a notification named by its text.
    click(card("rock"), QPoint(20, 60));
    NoticeHost *host = NoticeHost::of(window.get());
    // The empty states also require that the notice is not focusable, so it adds no stop to the
    // Tab order.
    EXPECT_EQ(presented(host), (Presented{QAccessible::Notification,
                                          "Rock ist gerade nicht verfügbar – schau später wieder rein.", "", ""}));
}

TEST_F(RadioAccessibilityTest, APullLetsGoOfThePressedCardAndASmallDriftStaysATap) {
    // The cases are measured against the platform's own distance so that the limit is hit exactly:
    // a drift equal to it is a tap, one pixel more downwards is a pull.
    const int drag = QApplication::startDragDistance();
    struct Case {
        const char *why;
        QPoint drift;
        bool tap;
    } cases[] = {
        {"a drift of the platform's drag distance is still a click", QPoint(0, drag), true},
        {"sideways and up are never a pull", QPoint(3 * drag, -drag), true},
        {"further down at the top of the list is a pull", QPoint(0, drag + 1), false},
        {"a long pull refreshes", QPoint(0, 200), false},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // All cases share one window and player, so each starts with Pop selected and an empty
        // call list; the play count below then belongs to this case alone.
        service->select(QStringLiteral("pop"));
        player->calls.clear();
        StationCard *live = card("live");
        const QPoint at(40, 40);
        QTest::mousePress(live, Qt::LeftButton, {}, at);
        // Without a card that was pressed to begin with, the check after a pull would pass for
        // nothing.
        ASSERT_TRUE(live->isPressed());
        const int steps = 4;
        // Four moves, the last landing on the full drift: 200 down goes from y = 40 through 90,
        // 140 and 190 to 240. Dividing a QPoint rounds, so a drift of 11 moves by 3, 6, 8 and 11.
        for (int i = 1; i <= steps; ++i) QTest::mouseMove(live, at + c.drift * i / steps);
        EXPECT_EQ(live->isPressed(), c.tap);  // a pull lets go of the card at once
        QTest::mouseRelease(live, Qt::LeftButton, {}, at + c.drift);
        EXPECT_FALSE(live->isPressed());
        // A tap selects Live and plays it once; after a pull the release must do neither, although
        // it still arrives at the card.
        EXPECT_EQ(service->selectedId(), c.tap ? QStringLiteral("live") : QStringLiteral("pop"));
        EXPECT_EQ(player->countCalls(QStringLiteral("play")), c.tap ? 1 : 0);
        time->advance(std::chrono::seconds(1));
        screen->miniPlayer()->stop();
    }
}

}  // namespace
}  // namespace tamsel
