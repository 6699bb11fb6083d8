#pragma once
// Test double of AudioSession: the test fires interruptions and becoming-noisy events, and can
// make configuration or subscription fail.

#include "platform/audio_session.h"
#include "platform/completion.h"

#include <optional>

namespace tamsel {

class FakeAudioSession final : public AudioSession {
public:
    std::optional<QString> configureError;  // configure() throws this
    std::optional<QString> subscribeError;  // interruptions()/becomingNoisy() throw this
    int configured = 0;

    void configure(const AudioSessionConfig &) override {
        if (configureError) throw Failure(*configureError);
        ++configured;
    }
    EventStream<AudioInterruption> &interruptions() override {
        if (subscribeError) throw Failure(*subscribeError);
        return _interruptions;
    }
    EventStream<BecomingNoisy> &becomingNoisy() override {
        if (subscribeError) throw Failure(*subscribeError);
        return _noisy;
    }

    void interrupt(InterruptionType type, bool begin = true) { _interruptions.push(AudioInterruption{begin, type}); }
    void becomeNoisy() { _noisy.push(BecomingNoisy{}); }

private:
    EventStream<AudioInterruption> _interruptions;
    EventStream<BecomingNoisy> _noisy;
};

}  // namespace tamsel
