#pragma once
// The audio-session seam: how the platform shares audio between applications. It is configured
// once for music playback and reports interruptions (another sound takes the output) and
// "becoming noisy" (the output device went away, e.g. headphones pulled).
//
// The desktop session accepts the configuration and never reports anything: this desktop has no
// such events. Operations throw Failure when the platform's session cannot be reached.
//
// Threading: UI thread only; events are delivered on the UI thread.

#include "platform/event_stream.h"

namespace tamsel {

enum class InterruptionType { pause, duck, unknown };

struct AudioInterruption {
    bool begin = true;  // true when the interruption begins, false when it ends
    InterruptionType type = InterruptionType::unknown;
};

struct BecomingNoisy {};

// Music playback: playback category, default mode, content type music, usage media, audio focus
// as a plain gain, and pausing instead of lowering the volume when another sound asks to duck.
struct AudioSessionConfig {
    enum class Category { playback } category = Category::playback;
    enum class Mode { defaultMode } mode = Mode::defaultMode;
    enum class ContentType { music } contentType = ContentType::music;
    enum class Usage { media } usage = Usage::media;
    enum class Focus { gain } focus = Focus::gain;
    bool pauseWhenDucked = true;
};

class AudioSession {
public:
    virtual ~AudioSession() = default;
    virtual void configure(const AudioSessionConfig &config) = 0;
    virtual EventStream<AudioInterruption> &interruptions() = 0;
    virtual EventStream<BecomingNoisy> &becomingNoisy() = 0;
};

class DesktopAudioSession final : public AudioSession {
public:
    void configure(const AudioSessionConfig &) override {}
    EventStream<AudioInterruption> &interruptions() override { return _interruptions; }
    EventStream<BecomingNoisy> &becomingNoisy() override { return _noisy; }

private:
    EventStream<AudioInterruption> _interruptions;
    EventStream<BecomingNoisy> _noisy;
};

// The process-wide desktop session.
AudioSession &desktopAudioSession();

}  // namespace tamsel
