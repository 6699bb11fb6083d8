#pragma once
// The state of the song-request tab without widgets: the five texts of the form and the link box,
// the list of recent requests, the busy flags and the lock of artist and title, and the three
// operations that change them. The tab's widgets show this state, pass the listener's edits in and
// show each raised message in the window's message bar.
//
// Each operation clears only its own busy flag; after every wait it first checks that the model
// still exists, so an answer that arrives after the tab is gone changes nothing.
//
// Threading: UI thread only.

#include "requests/request_service.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <vector>

namespace tamsel {

class SongRequestModel final : public QObject {
    Q_OBJECT
public:
    // The caller starts the first loadRequests().
    explicit SongRequestModel(std::shared_ptr<const RequestService> service, QObject *parent = nullptr);

    const RequestFields &texts() const { return _texts; }
    void setArtist(const QString &text);
    void setTitle(const QString &text);
    void setRequester(const QString &text);
    void setMessage(const QString &text);
    // An edit of the link field by the listener: artist and title keep their texts and are
    // unlocked.
    void setLink(const QString &text);

    const std::vector<SongRequest> &requests() const { return _requests; }
    bool requestsLoading() const { return _requestsLoading; }
    bool submitting() const { return _submitting; }
    bool resolving() const { return _resolving; }
    bool fieldsLocked() const { return _fieldsLocked; }
    // The "Pflichtfeld" errors of the last press of the send button.
    const FormErrors &errors() const { return _errors; }

    // Loads the list; a load that succeeds replaces it, so the last to finish wins.
    QCoro::Task<> loadRequests();
    // Checks the form and sends it; does nothing while a submission is in flight. After success
    // artist, title, message and link are emptied, the name stays, and the list is reloaded.
    QCoro::Task<> submitRequest();
    // Looks up the link and fills and locks artist and title; does nothing while a lookup is in
    // flight.
    QCoro::Task<> resolveSpotify();

signals:
    void changed();
    void messageRaised(const tamsel::RequestMessage &message);

private:
    void _setText(QString RequestFields::*field, const QString &text);

    std::shared_ptr<const RequestService> _service;
    RequestFields _texts;
    std::vector<SongRequest> _requests;
    FormErrors _errors;
    bool _requestsLoading = true;
    bool _submitting = false;
    bool _resolving = false;
    bool _fieldsLocked = false;
};

}  // namespace tamsel
