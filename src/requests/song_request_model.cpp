/*
 * Holds the form's state and runs the load, submit and lookup as coroutines on it. Each operation
 * changes the members and emits changed(), upon which a view reads the state anew. Submit and
 * lookup set their busy flag before waiting, so a second call returns at once. A sent request also
 * starts a reload of the list.
 */
#include "requests/song_request_model.h"

#include "platform/detached.h"

#include <QPointer>

namespace tamsel {

SongRequestModel::SongRequestModel(std::shared_ptr<const RequestService> service, QObject *parent)
    : QObject(parent), _service(std::move(service)) {}

// The member pointer lets four setters share one comparison. An equal text emits nothing, so a
// view writing the same text back causes no further round of signals.
void SongRequestModel::_setText(QString RequestFields::*field, const QString &text) {
    if (_texts.*field == text) return;
    _texts.*field = text;
    emit changed();
}

void SongRequestModel::setArtist(const QString &text) { _setText(&RequestFields::artist, text); }
void SongRequestModel::setTitle(const QString &text) { _setText(&RequestFields::title, text); }
void SongRequestModel::setRequester(const QString &text) { _setText(&RequestFields::requester, text); }
void SongRequestModel::setMessage(const QString &text) { _setText(&RequestFields::message, text); }

void SongRequestModel::setLink(const QString &text) {
    if (_texts.link == text) return;
    _texts.link = text;
    _fieldsLocked = false;
    emit changed();
}

QCoro::Task<> SongRequestModel::loadRequests() {
    const QPointer<SongRequestModel> self = this;
    // This copy keeps the service alive during the wait even if the model is destroyed.
    const std::shared_ptr<const RequestService> service = _service;
    auto records = co_await service->load();
    if (!self) co_return;
    if (records) _requests = std::move(*records);
    // Cleared after a failed load too, which keeps the previous records; a later reload does not
    // set it again.
    _requestsLoading = false;
    emit changed();
}

QCoro::Task<> SongRequestModel::submitRequest() {
    if (_submitting) co_return;
    // Replaces the errors of the previous press, and the signal goes out even when the check
    // fails.
    _errors = validateForm(_texts);
    emit changed();
    if (_errors.any()) co_return;
    _submitting = true;
    emit changed();

    const QPointer<SongRequestModel> self = this;
    const std::shared_ptr<const RequestService> service = _service;
    const SubmitResult result = co_await service->submit(_texts);
    if (!self) co_return;
    if (result.kind == SubmitResult::sent) {
        // Whatever the fields hold now is emptied; the name stays for the next request.
        _texts.artist.clear();
        _texts.title.clear();
        _texts.message.clear();
        _texts.link.clear();
        _fieldsLocked = false;
    }
    emit messageRaised(result.message);
    if (result.kind == SubmitResult::sent) runDetached(loadRequests(), QStringLiteral("Load requests error: "));
    _submitting = false;
    emit changed();
}

QCoro::Task<> SongRequestModel::resolveSpotify() {
    if (_resolving) co_return;
    const LinkCheck check = checkLink(_texts.link);
    if (check.kind == LinkCheck::blank) co_return;
    if (check.kind == LinkCheck::notLink) {
        emit messageRaised(refusalMessage());
        co_return;
    }
    _resolving = true;
    emit changed();

    const QPointer<SongRequestModel> self = this;
    const std::shared_ptr<const RequestService> service = _service;
    const ResolveResult result = co_await service->resolve(check.link);
    if (!self) co_return;
    if (result.kind == ResolveResult::resolved) {
        // Lock even when nothing was filled in: the names are the service's.
        if (!result.artist.isEmpty()) _texts.artist = result.artist;
        // An empty name keeps the present text: artist "A" with no title changes only the artist,
        // yet both get locked.
        if (!result.title.isEmpty()) _texts.title = result.title;
        _fieldsLocked = true;
    } else {
        // Also releases a lock left by an earlier successful lookup.
        _fieldsLocked = false;
    }
    emit messageRaised(result.message);
    _resolving = false;
    emit changed();
}

}  // namespace tamsel
