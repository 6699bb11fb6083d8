#pragma once
// Test double of AudioPlayer: records every command and lets the test play the back end.
//
// By default setUrl() loads at once (phase loading, then phaseAfterLoad). With holdLoads set, a
// load stays pending until the test calls completeLoad() or failLoad(); a newer setUrl() or a
// stop() fails the pending one, as the real player does. URLs in failingUrls fail to open, and
// URLs with another scheme than http or https are refused (FailureKind::refused); failingUrls fail
// with failingKind. With pauseError set, pause() is recorded
// and then fails with that text (a back end that refuses the command).

#include "platform/audio_player.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <set>

namespace tamsel {

class FakeAudioPlayer final : public AudioPlayer {
public:
    // Commands in order: "stop", "setUrl <url>", "play", "pause", "volume <v>".
    QStringList calls;
    std::set<QString> failingUrls;
    FailureKind failingKind = FailureKind::fault;
    bool holdLoads = false;
    std::optional<QString> pauseError;
    ProcessingPhase phaseAfterLoad = ProcessingPhase::ready;
    double volume = 1.0;
    std::chrono::milliseconds pos{0};
    std::chrono::milliseconds buffered{0};

    QCoro::Task<> stop() override {
        calls << QStringLiteral("stop");
        failPending(QStringLiteral("loading was stopped"));
        setState(false, ProcessingPhase::idle);
        co_return;
    }
    QCoro::Task<> setUrl(QString url) override {
        if (!isAllowedStreamUrl(url)) throw Failure(QStringLiteral("refused stream URL: ") + url, FailureKind::refused);
        calls << QStringLiteral("setUrl ") + url;
        failPending(QStringLiteral("loading was replaced by another stream"));
        setState(_playing, ProcessingPhase::loading);
        if (failingUrls.count(url)) {
            setState(false, ProcessingPhase::idle);
            throw Failure(QStringLiteral("cannot open ") + url, failingKind);
        }
        if (!holdLoads) {
            setState(_playing, phaseAfterLoad);
            co_return;
        }
        _pending = Completion::create();
        auto done = _pending;
        auto loaded = done->wait();
        co_await loaded;
    }
    QCoro::Task<> play() override {
        calls << QStringLiteral("play");
        setState(true, _phase);
        co_return;
    }
    QCoro::Task<> pause() override {
        calls << QStringLiteral("pause");
        if (pauseError) throw Failure(*pauseError);
        setState(false, _phase);
        co_return;
    }
    QCoro::Task<> setVolume(double v) override {
        calls << QStringLiteral("volume ") + QString::number(v);
        volume = v;
        co_return;
    }

    bool playing() const override { return _playing; }
    ProcessingPhase phase() const override { return _phase; }
    std::chrono::milliseconds position() const override { return pos; }
    std::chrono::milliseconds bufferedPosition() const override { return buffered; }
    double speed() const override { return 1.0; }

    // ---- driving the back end ----
    bool hasPendingLoad() const { return _pending && !_pending->isDone(); }
    void completeLoad() {
        auto done = std::exchange(_pending, nullptr);
        setState(_playing, phaseAfterLoad);
        if (done) done->resolve();
    }
    void failLoad(const QString &error) {
        auto done = std::exchange(_pending, nullptr);
        setState(false, ProcessingPhase::idle);
        if (done) done->fail(error);
    }
    void setState(bool playing, ProcessingPhase phase) {
        _playing = playing;
        _phase = phase;
        publishState(playing, phase);
    }
    // The server hung up: the stream ends and playing mode ends with it.
    void dropStream() { setState(false, ProcessingPhase::completed); }
    void pushError(int code, const QString &message, FailureKind kind = FailureKind::fault) {
        _errors.push(PlaybackError{code, message, kind});
    }
    void pushReportError(const QString &error) { _reports.pushError(error); }
    int countCalls(const QString &prefix) const {
        int n = 0;
        for (const auto &c : calls) n += c.startsWith(prefix) ? 1 : 0;
        return n;
    }

private:
    void failPending(const QString &why) {
        if (auto done = std::exchange(_pending, nullptr)) done->fail(why);
    }
    bool _playing = false;
    ProcessingPhase _phase = ProcessingPhase::idle;
    std::shared_ptr<Completion> _pending;
};

}  // namespace tamsel
