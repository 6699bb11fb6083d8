/*
 * Checks the song request form without a network, in the order a request passes through it:
 * validateForm finds missing fields, requestBody writes the JSON to post, and submitResult turns
 * the HTTP answer into an outcome with a message and a log text. The expected texts are compared
 * word for word, so a change of wording or of key order in the code has to be made here as well.
 */
#include "requests/request_form.h"

#include "test_printers.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

// A form that passes validation. The two empty braces are the message and the link, which may both
// be missing; tests copy this value and change one field.
const RequestFields kFilled{QStringLiteral("Die Ärzte"), QStringLiteral("Westerland"), QStringLiteral("Jörg"), {}, {}};

TEST(RequestForm, RequiredFieldsFailOnEmptyOrBlankText) {
    // An empty optional means "no error" and is not the same as an error with empty text.
    const std::optional<QString> none;
    const std::optional<QString> required = QStringLiteral("Pflichtfeld");
    struct Case {
        const char *why;
        RequestFields fields;
        std::optional<QString> artist, title, requester;
    };
    RequestFields noName = kFilled;
    noName.requester.clear();
    RequestFields blankArtist = kFilled;
    // The no-break space must count as blank too; a check for ASCII blanks alone would take this
    // artist as filled in.
    blankArtist.artist = QStringLiteral(" \t\u00a0\n");
    RequestFields noTitle = kFilled;
    noTitle.title = QString();
    RequestFields withMessage = kFilled;
    withMessage.message = QStringLiteral("   ");
    const Case cases[] = {
        {"all filled, no message", kFilled, none, none, none},
        {"a blank message never blocks", withMessage, none, none, none},
        {"name missing", noName, none, none, required},
        {"artist blank", blankArtist, required, none, none},
        {"title missing", noTitle, none, required, none},
        {"everything empty", RequestFields{}, required, required, required},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const FormErrors errors = validateForm(c.fields);
        EXPECT_EQ(errors.artist, c.artist);
        EXPECT_EQ(errors.title, c.title);
        EXPECT_EQ(errors.requester, c.requester);
        EXPECT_EQ(errors.message, none);
        // The optionals are tested for presence, not for their text. any() has to be true as soon
        // as one required field fails, and false for a form whose message is merely blank.
        EXPECT_EQ(errors.any(), c.artist || c.title || c.requester);
    }
}

TEST(RequestForm, BodyIsTrimmedOrderedAndCarriesNulls) {
    struct Case {
        const char *why;
        RequestFields fields;
        const char *body;
    };
    // Artist, title, requester, message and link lose their outer blanks, and a message of three
    // blanks ends up as null, not as "". Inside a text nothing is removed: the line break in the
    // message stays and appears as the JSON escape \n, which the raw string spells as two
    // characters.
    const Case cases[] = {
        {"trimmed, empty message and link are null",
         {QStringLiteral("  Die Ärzte "), QStringLiteral("\tSchrei nach Liebe 🎸 "), QStringLiteral(" Jörg"),
          QStringLiteral("   "), QString()},
         R"({"artist":"Die Ärzte","title":"Schrei nach Liebe 🎸","requester":"Jörg","message":null,"spotifyUrl":null})"},
        {"message and link kept whole, quotes escaped",
         {QStringLiteral("AC\"DC"), QStringLiteral("T"), QStringLiteral("R"), QStringLiteral(" Grüße\nan alle 😀 "),
          QStringLiteral(" https://open.spotify.com/track/x?si=1&a=b ")},
         R"({"artist":"AC\"DC","title":"T","requester":"R","message":"Grüße\nan alle 😀","spotifyUrl":"https://open.spotify.com/track/x?si=1&a=b"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(QString::fromUtf8(requestBody(c.fields)), QString::fromUtf8(c.body));
    }
}

TEST(RequestForm, VeryLongTextsAreSentWhole) {
    RequestFields fields = kFilled;
    // 5000 characters are 10000 bytes in UTF-8, so a limit counted in either unit would show up.
    // Parsing the body again compares the text itself, whatever escapes were used. Shortening long
    // messages belongs to the display, see shownMessage.
    fields.message = QString(5000, u'ä');
    const Json body = Json::parse(requestBody(fields).toStdString());
    EXPECT_EQ(QString::fromStdString(body["message"].get<std::string>()), fields.message);
}

TEST(RequestForm, AnswersMapToTheFourOutcomes) {
    using K = SubmitResult::Kind;
    struct Case {
        const char *why;
        HttpResponse response;
        K kind;
        const char *text;
        Argb color;
        std::optional<QString> logError;
    };
    // Success depends on the status 201 alone. For the other statuses the body decides: an object
    // with a text under "error" shows that text, one with null or no "error" gives the general
    // refusal, and anything else is a failure with a log text. This is stricter than
    // resolveResult, which treats an HTML error page as a refusal. The raw string marked with j
    // needs its own delimiter because its text contains )" itself.
    const Case cases[] = {
        {"201 is success, body unread", HttpResponse::answer(201, QStringLiteral("<html>"), "text/html"), K::sent,
         "Song-Request gesendet!", 0xFF00E676, std::nullopt},
        {"200 is no success", HttpResponse::answer(200, QStringLiteral(R"({"id":1})")), K::refused,
         "Fehler beim Senden", 0xFFD32F2F, std::nullopt},
        {"the server's text is shown",
         HttpResponse::answer(400, QStringLiteral(R"j({"error":"Künstler ist zu lang (max. 200 Zeichen)"})j")),
         K::refused, "Künstler ist zu lang (max. 200 Zeichen)", 0xFFD32F2F, std::nullopt},
        {"a null error", HttpResponse::answer(500, QStringLiteral(R"({"error":null})")), K::refused,
         "Fehler beim Senden", 0xFFD32F2F, std::nullopt},
        {"an HTML error page", HttpResponse::answer(502, QStringLiteral("<html>Bad Gateway</html>"), "text/html"),
         K::failed, "Verbindung fehlgeschlagen", 0xFFF44336, QStringLiteral("parse error")},
        {"an array", HttpResponse::answer(500, QStringLiteral("[]")), K::failed, "Verbindung fehlgeschlagen",
         0xFFF44336, QStringLiteral("answer is no JSON object")},
        {"an error that is no text", HttpResponse::answer(500, QStringLiteral(R"({"error":5})")), K::failed,
         "Verbindung fehlgeschlagen", 0xFFF44336, QStringLiteral("\"error\" is no text")},
        {"no answer in time", HttpResponse::failure(QStringLiteral("time-out after 10000 ms")), K::failed,
         "Verbindung fehlgeschlagen", 0xFFF44336, QStringLiteral("time-out after 10000 ms")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const SubmitResult r = submitResult(c.response);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.message, (RequestMessage{QString::fromUtf8(c.text), c.color}));
        // Has to be an ASSERT: the next lines dereference both optionals, so the test must stop if
        // just one of them is set.
        ASSERT_EQ(r.logError.has_value(), c.logError.has_value());
        if (c.logError) {
            // Comparing the start is enough, as the JSON parser may add details after "parse
            // error" that the test should not depend on.
            EXPECT_TRUE(r.logError->startsWith(*c.logError)) << *r.logError;
        }
    }
}

}  // namespace
}  // namespace tamsel
