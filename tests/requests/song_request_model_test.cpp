/*
 * Checks the song-request model without a window: a test sets the form's texts, starts a send, a
 * link lookup or a list load, and then chooses the answer for each waiting call. Because the fake
 * client holds the calls, the state between start and answer can be examined too, such as the busy
 * flags. Answering call 0 removes it and the later ones move down, so tests count what is pending
 * before they answer. Messages the model raises are collected in order and compared with the
 * expected German texts.
 */
#include "requests/song_request_model.h"

#include "platform/debug_log.h"
#include "platform/fake_http_client.h"
#include "test_printers.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

const QString kRequests = QStringLiteral("/fm/api/requests");
const QString kSpotify = QStringLiteral("/fm/api/spotify");

// A model over a held fake client: every call waits until the test answers it.
class SongRequestModelTest : public ::testing::Test {
protected:
    SongRequestModelTest() {
        // Holding starts before the model exists, so no call it makes can be answered early.
        // Making the model sends nothing by itself: the invalid-form test below sees an empty
        // request log.
        http->hold(true);
        model = std::make_unique<SongRequestModel>(std::make_shared<RequestService>(http, LiveSettings::defaults()));
        QObject::connect(model.get(), &SongRequestModel::messageRaised,
                         [this](const RequestMessage &m) { messages.push_back(m); });
    }
    // The real client always ends a call, at the latest by its time-out; so does the fake here,
    // or the waiting frames would keep it alive.
    ~SongRequestModelTest() override {
        while (http->pendingCount() > 0) http->complete(0, HttpResponse::failure(QStringLiteral("test ended")));
    }
    // The link is a valid Spotify link, so after this both submitRequest() and resolveSpotify()
    // get as far as a call.
    void fillForm() {
        model->setArtist(QStringLiteral("Nena"));
        model->setTitle(QStringLiteral("99 Luftballons"));
        model->setRequester(QStringLiteral("Jörg"));
        model->setMessage(QStringLiteral("Danke!"));
        model->setLink(QStringLiteral("https://open.spotify.com/track/abc"));
    }
    static HttpResponse json(int status, const char *body) {
        return HttpResponse::answer(status, QString::fromUtf8(body));
    }

    LogCapture log;
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::unique_ptr<SongRequestModel> model;
    std::vector<RequestMessage> messages;
};

TEST_F(SongRequestModelTest, AnInvalidFormSendsNothing) {
    model->setArtist(QStringLiteral("Nena"));
    // Three spaces count as empty, so this field fails like the title, which was never set.
    model->setRequester(QStringLiteral("   "));
    model->submitRequest();
    EXPECT_EQ(http->requests().size(), 0u);
    EXPECT_FALSE(model->submitting());
    EXPECT_EQ(model->errors().artist, std::nullopt);
    EXPECT_EQ(model->errors().title, QStringLiteral("Pflichtfeld"));
    EXPECT_EQ(model->errors().requester, QStringLiteral("Pflichtfeld"));
    // A failed check shows only in the errors of the fields; no message is raised for it.
    EXPECT_TRUE(messages.empty());
}

TEST_F(SongRequestModelTest, SuccessKeepsTheNameEmptiesTheRestAndReloads) {
    fillForm();
    model->submitRequest();
    EXPECT_TRUE(model->submitting());
    model->submitRequest();  // a second tap while the first is in flight
    ASSERT_EQ(http->pendingCount(), 1);
    model->setTitle(QStringLiteral("Irgendwie, irgendwo"));  // edited meanwhile: emptied all the same
    http->complete(0, json(201, "{}"));
    EXPECT_FALSE(model->submitting());
    EXPECT_EQ(model->texts().artist, QString());
    EXPECT_EQ(model->texts().title, QString());
    EXPECT_EQ(model->texts().message, QString());
    EXPECT_EQ(model->texts().link, QString());
    EXPECT_EQ(model->texts().requester, QStringLiteral("Jörg"));
    EXPECT_FALSE(model->fieldsLocked());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], (RequestMessage{QStringLiteral("Song-Request gesendet!"), 0xFF00E676}));
    // The post is finished, so the one waiting call must be the reload that the success started;
    // it uses the same path as the post and differs by its method.
    ASSERT_EQ(http->pendingCount(), 1);
    EXPECT_EQ(http->pendingRequest(0).method, QByteArray("GET"));
    EXPECT_EQ(http->pendingRequest(0).url.path(), kRequests);
}

TEST_F(SongRequestModelTest, ARefusalKeepsTheInputs) {
    fillForm();
    model->submitRequest();
    // The server's own error text becomes the message, and no reload follows a refusal.
    http->complete(0, json(400, R"({"error":"Titel ist zu lang"})"));
    EXPECT_FALSE(model->submitting());
    EXPECT_EQ(model->texts().artist, QStringLiteral("Nena"));
    EXPECT_EQ(model->texts().link, QStringLiteral("https://open.spotify.com/track/abc"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], (RequestMessage{QStringLiteral("Titel ist zu lang"), 0xFFD32F2F}));
    EXPECT_EQ(http->pendingCount(), 0);
}

TEST_F(SongRequestModelTest, TheLastLoadToFinishWinsAndFailuresKeepTheList) {
    // The model reports loading from the start, before any load was asked for.
    EXPECT_TRUE(model->requestsLoading());
    model->loadRequests();
    model->loadRequests();
    ASSERT_EQ(http->pendingCount(), 2);
    // The newer load is answered first with one entry, then the older one with two. The list ends
    // with two: what counts is the order of the answers, not of the starts.
    http->complete(1, json(200, R"([{"artist":"Neu"}])"));
    EXPECT_FALSE(model->requestsLoading());
    http->complete(0, json(200, R"([{"artist":"Alt"},{"artist":"Alt 2"}])"));
    ASSERT_EQ(model->requests().size(), 2u);
    model->loadRequests();
    http->complete(0, HttpResponse::failure(QStringLiteral("time-out after 8000 ms")));
    EXPECT_EQ(model->requests().size(), 2u);
    model->loadRequests();
    http->complete(0, json(200, "[]"));
    // An empty array is a valid answer and clears the list, unlike the failure above, which kept
    // both entries.
    EXPECT_TRUE(model->requests().empty());
}

TEST_F(SongRequestModelTest, AResolvedLinkFillsAndLocksUntilTheLinkIsEdited) {
    model->setArtist(QStringLiteral("getippt"));
    model->setLink(QStringLiteral(" spotify:track:abc "));
    model->resolveSpotify();
    EXPECT_TRUE(model->resolving());
    model->resolveSpotify();  // ignored while the first is in flight
    ASSERT_EQ(http->pendingCount(), 1);
    EXPECT_EQ(http->pendingRequest(0).url.path(), kSpotify);
    model->setLink(QStringLiteral("spotify:track:abcd"));  // an edit meanwhile does not cancel it
    http->complete(0, json(200, R"({"artist":"","title":"Westerland"})"));
    EXPECT_FALSE(model->resolving());
    EXPECT_TRUE(model->fieldsLocked());
    // An empty artist in the answer leaves the typed one alone, while the title is filled in. The
    // message still shows the answer as it came, hence the two spaces after the colon.
    EXPECT_EQ(model->texts().artist, QStringLiteral("getippt"));
    EXPECT_EQ(model->texts().title, QStringLiteral("Westerland"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Geladen:  - Westerland"));

    model->setLink(QStringLiteral("spotify:track:abcde"));
    EXPECT_FALSE(model->fieldsLocked());
    // The edit only lifts the lock; the title that was filled in stays.
    EXPECT_EQ(model->texts().title, QStringLiteral("Westerland"));
}

TEST_F(SongRequestModelTest, RefusedAndFailedLookupsUnlock) {
    struct Case {
        const char *why;
        const char *link;
        std::optional<HttpResponse> answer;  // none: nothing is sent
        std::optional<QString> message;
    };
    // The first two links are refused before any call, the blank one without a message; the last
    // two are sent and end in an error status and in no answer at all.
    const Case cases[] = {
        {"blank link", "   ", std::nullopt, std::nullopt},
        {"plain text", "Nena", std::nullopt, QStringLiteral("Bitte gib einen gültigen Spotify-Link ein")},
        {"404", "https://open.spotify.com/track/x", json(404, "<html>"), QStringLiteral("Fehler (404)")},
        {"time-out", "https://open.spotify.com/track/y", HttpResponse::failure(QStringLiteral("time-out")),
         QStringLiteral("Verbindung fehlgeschlagen \u2013 bitte erneut versuchen")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        messages.clear();
        model->setLink(QString::fromUtf8(c.link));
        model->setTitle(QStringLiteral("bleibt"));
        model->resolveSpotify();
        ASSERT_EQ(http->pendingCount(), c.answer ? 1 : 0);
        if (c.answer) {
            http->complete(0, *c.answer);
            EXPECT_FALSE(model->fieldsLocked());
            EXPECT_EQ(model->texts().title, QStringLiteral("bleibt"));
        }
        EXPECT_FALSE(model->resolving());
        ASSERT_EQ(messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(messages[0].text, *c.message);
        }
    }
}

TEST_F(SongRequestModelTest, AnswersAfterTheModelIsGoneChangeNothing) {
    fillForm();
    model->submitRequest();
    model->resolveSpotify();
    model->loadRequests();
    ASSERT_EQ(http->pendingCount(), 3);
    model.reset();
    // A living model would reload the list after this success; the count of zero at the end shows
    // that no reload was started.
    http->complete(0, json(201, "{}"));
    http->complete(0, json(200, R"({"artist":"A","title":"T"})"));
    http->complete(0, json(200, "[]"));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(http->pendingCount(), 0);
}

}  // namespace
}  // namespace tamsel
