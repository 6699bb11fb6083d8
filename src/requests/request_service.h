#pragma once
// The song-request calls to the API server: posting a request, loading the recent requests and
// looking up a music link. Each call waits at most its time-out, writes its log lines and gives
// back what its answer means; it never throws and keeps no state, so the screen that awaits it
// decides, after checking that it still exists, what to change.
//
// Threading: UI thread only (the HTTP seam's rule).

#include "live/settings.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "requests/link_resolution.h"
#include "requests/request_form.h"
#include "requests/request_list.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace tamsel {

struct RequestTimeouts {
    Millis submit{10000};
    Millis load{8000};
    Millis resolve{15000};
};

class RequestService {
public:
    RequestService(std::shared_ptr<HttpClient> http, LiveSettings settings, RequestTimeouts timeouts = {});

    // POSTs the form's body to "/fm/api/requests" as "application/json". A failed outcome is
    // logged as "Submit request error: " and its error.
    QCoro::Task<SubmitResult> submit(RequestFields fields) const;

    // GETs "/fm/api/requests". The records when the list is to be replaced (status 200 with an
    // array); none when it stays as it is. No answer or a 200 body that is no JSON is logged as
    // "Load requests error: " and its error; another status or shape is dropped without a line.
    QCoro::Task<std::optional<std::vector<SongRequest>>> load() const;

    // Looks up a link that checkLink() accepted (trimmed). Logs "Spotify resolve: " and the full
    // address, then "Spotify response: ", the status, a space and the body when an answer came,
    // and "Spotify resolve error: " and the error for a failed outcome.
    QCoro::Task<ResolveResult> resolve(QString link) const;

private:
    std::shared_ptr<HttpClient> _http;
    LiveSettings _settings;
    RequestTimeouts _timeouts;
};

}  // namespace tamsel
