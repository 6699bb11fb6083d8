// The fault injection of the stand-in API: what an armed fault looks like and the damaged bodies it
// makes from a real answer.
#include "faults.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tamsel::network {
namespace {

using nlohmann::json;

// Each row goes through parseFaultRequest. The error is compared as exact text, so rewording a
// message in the parser also means changing it here.
TEST(FaultRequest, ReadsEveryKindOfBodyAndRefusesNonsense) {
    struct Case {
        const char *why;
        const char *body;
        FaultBody kind;
        const char *error;  // "" when accepted
    };
    const Case cases[] = {
        {"a damaged body by name", R"({"path":"/a","body":"types"})", FaultBody::wrongTypes, ""},
        {"the old spelling of an HTML page", R"({"path":"/a","notjson":true})", FaultBody::notJson, ""},
        {"a drip with its pace", R"({"path":"/a","body":"drip","dripMs":5})", FaultBody::drip, ""},
        {"a large body with its size", R"({"path":"/a","body":"large","sizeBytes":1000})", FaultBody::large, ""},
        {"an unknown body", R"({"path":"/a","body":"zip"})", FaultBody::real,
         "\"body\" muss einer dieser Texte sein: notjson, shape, types, utf8, empty, large, cut, drip."},
        {"a method other than GET and POST", R"({"path":"/a","status":500,"method":"PUT"})", FaultBody::real,
         "\"method\" muss GET oder POST sein."},
        {"a size beyond 64 MB", R"({"path":"/a","body":"large","sizeBytes":99999999999})", FaultBody::large,
         "\"sizeBytes\" muss zwischen 1 und 67108864 liegen."},
        {"no fault at all", R"({"path":"/a","count":2})", FaultBody::real,
         "Angeben: \"status\", \"body\", \"notjson\" oder \"delayMs\"."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const FaultRequest got = parseFaultRequest(c.body);
        EXPECT_EQ(got.error, c.error);
        // The kind counts only for accepted bodies. In refused rows it is a filler: the large in
        // the 64 MB row is never compared.
        if (got.error.empty()) {
            EXPECT_EQ(got.fault.body, c.kind);
        }
    }
    // The table compares only the body kind, so the pace and the method are checked separately
    // here.
    const FaultRequest drip = parseFaultRequest(R"({"path":"/a","body":"drip","dripMs":5,"method":"POST"})");
    EXPECT_EQ(drip.fault.dripMs, 5);
    EXPECT_EQ(drip.fault.method, "POST");
}

TEST(FaultBoard, AFaultForOneMethodLeavesTheOtherAlone) {
    FaultBoard board;
    Fault fault;
    fault.status = 503;
    fault.method = "POST";
    // Two takes are allowed. The GET below comes first and must not use one up, or the second POST
    // would find nothing left; the third POST finds the count spent.
    fault.remaining = 2;
    board.set("/fm/api/requests", fault);
    EXPECT_FALSE(board.take("GET", "/fm/api/requests"));
    EXPECT_TRUE(board.take("POST", "/fm/api/requests"));
    EXPECT_TRUE(board.take("POST", "/fm/api/requests"));
    EXPECT_FALSE(board.take("POST", "/fm/api/requests"));
}

TEST(DamagedBodies, KeepTheShapeButBreakTypesOrEncoding) {
    // Holds a string, an integer, a float, a boolean and a null, some nested, so one body shows
    // what happens to each type.
    const std::string real = R"({"stations":[{"id":"pop","listeners":12,"live":true,"gone":null}],"n":1.5})";

    const json retyped = json::parse(withWrongTypes(real));
    EXPECT_EQ(retyped, json::parse(R"({"stations":[{"id":3,"listeners":"12","live":"ja","gone":null}],"n":"1.5"})"));

    const std::string broken = withBadUtf8(real);
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28, an opening bracket, cannot continue it.
    EXPECT_NE(broken.find("\"pop\xC3\x28\""), std::string::npos) << broken;
    EXPECT_NE(broken.find("\"stations\""), std::string::npos) << "names stay as they are";
    // With exceptions off, a failed parse returns a discarded value instead of throwing.
    EXPECT_TRUE(json::parse(broken, nullptr, false, true).is_discarded()) << "no longer valid UTF-8";

    const std::string padded = paddedTo(real, 1000);
    EXPECT_EQ(padded.size(), 1000u);
    // Parsed values are compared, not text: the padding may add bytes but must not change the
    // content.
    EXPECT_EQ(json::parse(padded), json::parse(real));
    // A target below the body's own size leaves it whole rather than cutting it.
    EXPECT_EQ(paddedTo(real, 10), real);

    EXPECT_EQ(withWrongTypes("<html>"), "<html>") << "what is no JSON stays as it is";
}

}  // namespace
}  // namespace tamsel::network
