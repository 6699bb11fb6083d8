// GLib's headers name struct members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#include <gst/gst.h>
#pragma pop_macro("signals")

#include "platform/debug_log.h"
#include "platform/gst_audio_player.h"
#include "platform/gst_runtime.h"

#include <QAbstractEventDispatcher>
#include <QFutureWatcher>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>

namespace tamsel {

namespace {

constexpr int kMaxRedirects = 5;
// The network time-out is checked this many times over its length: a stream that sent nothing
// for a whole time-out fails at most a fifth of it later.
constexpr int kWatchdogTicks = 5;

// ---- pipelines being torn down on GStreamer's threads ------------------------------------------

struct PendingJobs {
    std::mutex mutex;
    std::condition_variable idle;
    int count = 0;
};

PendingJobs &pendingJobs() {
    static PendingJobs jobs;
    return jobs;
}

void jobStarted() {
    const std::lock_guard lock(pendingJobs().mutex);
    ++pendingJobs().count;
}

void jobDone(gpointer) {
    PendingJobs &jobs = pendingJobs();
    const std::lock_guard lock(jobs.mutex);
    if (--jobs.count == 0) jobs.idle.notify_all();
}

// ---- trust: the system's authorities and the extra ones, with the verdict kept ---------------

// What the last check of a pipeline's server certificate found (its GTlsCertificateFlags).
struct TlsVerdict {
    std::mutex mutex;
    int flags = 0;
};

// A TLS database that asks another one and notes its verdict, so that a refusal can say why:
// the HTTP source only reports that the secure connection could not be set up.
struct RecordingDatabase {
    GTlsDatabase parent;
    GTlsDatabase *inner;
    std::shared_ptr<TlsVerdict> *verdict;
};
struct RecordingDatabaseClass {
    GTlsDatabaseClass parent;
};

GTlsDatabase *innerOf(GTlsDatabase *db) { return reinterpret_cast<RecordingDatabase *>(db)->inner; }

GTlsCertificateFlags recordingVerifyChain(GTlsDatabase *db, GTlsCertificate *chain, const gchar *purpose,
                                          GSocketConnectable *identity, GTlsInteraction *interaction,
                                          GTlsDatabaseVerifyFlags flags, GCancellable *cancellable, GError **error) {
    const GTlsCertificateFlags result =
        g_tls_database_verify_chain(innerOf(db), chain, purpose, identity, interaction, flags, cancellable, error);
    auto &verdict = **reinterpret_cast<RecordingDatabase *>(db)->verdict;
    const std::lock_guard lock(verdict.mutex);
    verdict.flags = int(result);
    return result;
}

gchar *recordingCreateHandle(GTlsDatabase *db, GTlsCertificate *certificate) {
    return g_tls_database_create_certificate_handle(innerOf(db), certificate);
}

GTlsCertificate *recordingLookupForHandle(GTlsDatabase *db, const gchar *handle, GTlsInteraction *interaction,
                                          GTlsDatabaseLookupFlags flags, GCancellable *cancellable, GError **error) {
    return g_tls_database_lookup_certificate_for_handle(innerOf(db), handle, interaction, flags, cancellable, error);
}

GTlsCertificate *recordingLookupIssuer(GTlsDatabase *db, GTlsCertificate *certificate, GTlsInteraction *interaction,
                                       GTlsDatabaseLookupFlags flags, GCancellable *cancellable, GError **error) {
    return g_tls_database_lookup_certificate_issuer(innerOf(db), certificate, interaction, flags, cancellable, error);
}

GList *recordingLookupIssuedBy(GTlsDatabase *db, GByteArray *issuer, GTlsInteraction *interaction,
                               GTlsDatabaseLookupFlags flags, GCancellable *cancellable, GError **error) {
    return g_tls_database_lookup_certificates_issued_by(innerOf(db), issuer, interaction, flags, cancellable, error);
}

void recordingFinalize(GObject *object) {
    auto *self = reinterpret_cast<RecordingDatabase *>(object);
    g_clear_object(&self->inner);
    delete self->verdict;
    self->verdict = nullptr;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void recordingClassInit(gpointer klass, gpointer) {
    G_OBJECT_CLASS(klass)->finalize = recordingFinalize;
    auto *db = G_TLS_DATABASE_CLASS(klass);
    db->verify_chain = recordingVerifyChain;
    db->create_certificate_handle = recordingCreateHandle;
    db->lookup_certificate_for_handle = recordingLookupForHandle;
    db->lookup_certificate_issuer = recordingLookupIssuer;
    db->lookup_certificates_issued_by = recordingLookupIssuedBy;
}

GType recordingDatabaseType() {
    static const GType type =
        g_type_register_static_simple(G_TYPE_TLS_DATABASE, "TamselRecordingTlsDatabase", sizeof(RecordingDatabaseClass),
                                      recordingClassInit, sizeof(RecordingDatabase), nullptr, GTypeFlags(0));
    return type;
}

// The database the checks go to: the system's, or, with extra authorities, one file of the
// system's and the extra ones (trustBundleFile), read once per process.
GTlsDatabase *trustedAuthorities(const QString &extraCaFile) {
    static std::mutex mutex;
    static std::map<QString, GTlsDatabase *> made;  // kept for the life of the process
    const std::lock_guard lock(mutex);
    if (const auto it = made.find(extraCaFile); it != made.end()) return it->second;
    GTlsDatabase *db = nullptr;
    if (!extraCaFile.isEmpty()) {
        if (const QString bundle = trustBundleFile(extraCaFile); !bundle.isEmpty()) {
            GError *error = nullptr;
            db = g_tls_file_database_new(bundle.toLocal8Bit().constData(), &error);
            if (!db) {
                debugLog(QStringLiteral("TLS: "), QStringLiteral("cannot read the CA bundle: ") +
                                                      QString::fromUtf8(error ? error->message : "?"));
                g_clear_error(&error);
            }
        }
    }
    if (!db) db = g_tls_backend_get_default_database(g_tls_backend_get_default());
    made[extraCaFile] = db;
    return db;
}

GTlsDatabase *recordingDatabase(const QString &extraCaFile, const std::shared_ptr<TlsVerdict> &verdict) {
    GTlsDatabase *inner = trustedAuthorities(extraCaFile);
    if (!inner) return nullptr;
    auto *db = static_cast<RecordingDatabase *>(g_object_new(recordingDatabaseType(), nullptr));
    db->inner = G_TLS_DATABASE(g_object_ref(inner));
    db->verdict = new std::shared_ptr<TlsVerdict>(verdict);
    return G_TLS_DATABASE(db);
}

QString tlsReasons(int flags) {
    struct Reason {
        GTlsCertificateFlags flag;
        const char *text;
    };
    static const Reason reasons[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, "the certificate's authority is not trusted"},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, "the certificate does not name this host"},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, "the certificate is not valid yet"},
        {G_TLS_CERTIFICATE_EXPIRED, "the certificate has expired"},
        {G_TLS_CERTIFICATE_REVOKED, "the certificate was revoked"},
        {G_TLS_CERTIFICATE_INSECURE, "the certificate uses an insecure algorithm"},
        {G_TLS_CERTIFICATE_GENERIC_ERROR, "the certificate could not be checked"},
    };
    QStringList out;
    for (const Reason &r : reasons)
        if (flags & r.flag) out << QLatin1String(r.text);
    return out.join(QStringLiteral("; "));
}

// ---- what GStreamer's threads share with a pipeline ------------------------------------------

// Owned by the pipeline (object data), so it lives exactly as long as the streaming threads may
// use it. The UI thread only reads the atomics and writes the wanted state.
struct Shared {
    std::atomic<quint64> bytes{0};         // received from the network
    std::atomic<bool> sourceEnded{false};  // the server ended the stream: what is queued plays out
    std::mutex stateMutex;                 // one state change at a time, the latest wish last
    std::atomic<int> wanted{GST_STATE_NULL};
    std::mutex decoderMutex;
    QString decoder;
};

constexpr const char *kSharedKey = "tamsel-shared";

Shared *sharedOf(GstElement *pipeline) {
    return static_cast<Shared *>(g_object_get_data(G_OBJECT(pipeline), kSharedKey));
}

// On GStreamer's pool: brings the pipeline to the state wished last.
void applyWantedState(GstElement *pipeline, gpointer) {
    Shared *shared = sharedOf(pipeline);
    const std::lock_guard lock(shared->stateMutex);
    gst_element_set_state(pipeline, GstState(shared->wanted.load()));
}

void requestState(GstElement *pipeline, GstState state) {
    sharedOf(pipeline)->wanted.store(state);
    jobStarted();
    gst_element_call_async(pipeline, applyWantedState, nullptr, jobDone);
}

// Posts an error of the pipeline as if an element had failed, from any thread.
void postError(GstElement *from, GQuark domain, int code, const QString &text) {
    GError *error = g_error_new_literal(domain, code, text.toUtf8().constData());
    gst_element_post_message(from, gst_message_new_error(GST_OBJECT(from), error, nullptr));
    g_error_free(error);
}

GstElement *makeElement(const char *factory, const char *name) { return gst_element_factory_make(factory, name); }

GstElement *parentPipeline(GstElement *element) {
    GstObject *parent = gst_object_get_parent(GST_OBJECT(element));
    // Elements of the player sit directly in its pipeline.
    GstElement *pipeline = parent ? GST_ELEMENT(parent) : nullptr;
    if (parent) gst_object_unref(parent);
    return pipeline;
}

void linkStream(GstElement *pipeline, GstPad *from, GstCaps *caps);

// A demuxer (ICY metadata, an ID3 tag in front) shows what it carries once it knows.
void onDemuxedPad(GstElement *demux, GstPad *pad, gpointer) {
    GstElement *pipeline = parentPipeline(demux);
    if (!pipeline) return;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    linkStream(pipeline, pad, caps);
    gst_caps_unref(caps);
}

void configureQueue(GstElement *queue) {
    g_object_set(queue, "max-size-time", guint64(kQueueSeconds * GST_SECOND), "max-size-bytes", guint(kQueueBytes),
                 "max-size-buffers", guint(0), "use-buffering", TRUE, "use-rate-estimate", FALSE, "high-watermark",
                 kRefillSeconds / kQueueSeconds, "low-watermark", 0.01, nullptr);
}

// On a streaming thread, once the type behind `from` is known: the rest of the stream's chain,
// linked into the pipeline's fixed tail (audioconvert onwards).
void linkStream(GstElement *pipeline, GstPad *from, GstCaps *caps) {
    const GstStructure *s = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
    const char *type = s ? gst_structure_get_name(s) : "";
    const auto linkInto = [&](GstElement *first) {
        GstPad *sink = gst_element_get_static_pad(first, "sink");
        const bool ok = gst_pad_link(from, sink) == GST_PAD_LINK_OK;
        gst_object_unref(sink);
        return ok;
    };
    const auto demux = [&](const char *factory) {
        GstElement *d = makeElement(factory, nullptr);
        if (!d) return false;
        g_signal_connect(d, "pad-added", G_CALLBACK(onDemuxedPad), nullptr);
        gst_bin_add(GST_BIN(pipeline), d);
        gst_element_sync_state_with_parent(d);
        return linkInto(d);
    };
    if (g_str_equal(type, "application/x-icy")) {
        if (!demux("icydemux"))
            postError(pipeline, GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, QStringLiteral("icydemux failed"));
        return;
    }
    if (g_str_equal(type, "application/x-id3")) {
        if (!demux("id3demux"))
            postError(pipeline, GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, QStringLiteral("id3demux failed"));
        return;
    }
    int version = 0;
    if (g_str_equal(type, "audio/mpeg")) gst_structure_get_int(s, "mpegversion", &version);
    const char *parser = version == 1 ? "mpegaudioparse" : (version == 2 || version == 4) ? "aacparse" : nullptr;
    const char *decoder = version == 1 ? "mpg123audiodec" : (version == 2 || version == 4) ? "avdec_aac" : nullptr;
    if (!parser) {
        gchar *text = caps ? gst_caps_to_string(caps) : g_strdup("nothing");
        postError(pipeline, GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND,
                  QStringLiteral("the stream is neither MP3 nor AAC (%1)").arg(QString::fromUtf8(text).left(120)));
        g_free(text);
        return;
    }
    GstElement *parse = makeElement(parser, "parse");
    GstElement *queue = makeElement("queue2", "buffer");
    GstElement *decode = makeElement(decoder, "decoder");
    GstElement *convert = gst_bin_get_by_name(GST_BIN(pipeline), "convert");
    if (!parse || !queue || !decode || !convert) {
        for (GstElement *e : {parse, queue, decode, convert})
            if (e) gst_object_unref(e);
        postError(pipeline, GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN,
                  QStringLiteral("GStreamer lacks %1 or %2").arg(QLatin1String(parser), QLatin1String(decoder)));
        return;
    }
    {
        Shared *shared = sharedOf(pipeline);
        const std::lock_guard lock(shared->decoderMutex);
        shared->decoder = QLatin1String(decoder);
    }
    configureQueue(queue);
    gst_bin_add_many(GST_BIN(pipeline), parse, queue, decode, nullptr);
    const bool linked = gst_element_link_many(parse, queue, decode, convert, nullptr);
    gst_object_unref(convert);
    // Downstream first, so that nothing flows into an element that is not running yet.
    for (GstElement *e : {decode, queue, parse}) gst_element_sync_state_with_parent(e);
    if (!linked || !linkInto(parse))
        postError(pipeline, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION,
                  QStringLiteral("%1 could not be linked").arg(QLatin1String(decoder)));
}

void onHaveType(GstElement *typefind, guint, GstCaps *caps, gpointer) {
    GstElement *pipeline = parentPipeline(typefind);
    if (!pipeline) return;
    GstPad *src = gst_element_get_static_pad(typefind, "src");
    linkStream(pipeline, src, caps);
    gst_object_unref(src);
}

// Counts what arrives from the network, and notes its end, for the time-out.
GstPadProbeReturn watchSource(GstPad *, GstPadProbeInfo *info, gpointer data) {
    auto *shared = static_cast<Shared *>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        shared->bytes.fetch_add(gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info)), std::memory_order_relaxed);
    } else if (GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info); event && GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
        shared->sourceEnded.store(true);
    }
    return GST_PAD_PROBE_OK;
}

// The sound server's sink, however the automatic sink chose it. A radio needs no low latency, but
// what the sink holds is what a volume change waits for (the volume element sits before it), so
// it holds 0.2 s; its period is 50 ms instead of the default 10 ms, since each period is a wakeup
// of the sink's thread and a request to the sound server.
constexpr gint64 kSinkBufferUs = 200'000;
constexpr gint64 kSinkPeriodUs = 50'000;

// A sink joining the pipeline plays music, buffered for a radio.
void onElementAdded(GstBin *, GstBin *, GstElement *element, gpointer) {
    GObjectClass *klass = G_OBJECT_GET_CLASS(element);
    if (g_object_class_find_property(klass, "stream-properties")) {
        GstStructure *props = gst_structure_new("props", "media.role", G_TYPE_STRING, "music", nullptr);
        g_object_set(element, "stream-properties", props, nullptr);
        gst_structure_free(props);
    }
    if (g_object_class_find_property(klass, "buffer-time") && g_object_class_find_property(klass, "latency-time"))
        g_object_set(element, "buffer-time", kSinkBufferUs, "latency-time", kSinkPeriodUs, nullptr);
}

bool eventLoopRunsGlib() {
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

QString errorText(const GError *error) { return QString::fromUtf8(error && error->message ? error->message : "?"); }

}  // namespace

// ---- one pipeline ----------------------------------------------------------------------------

struct GstAudioPlayer::Run {
    GstAudioPlayer *owner = nullptr;
    QString url;
    GstElement *pipeline = nullptr;  // our reference
    GstElement *volume = nullptr;    // owned by the pipeline
    GstElement *sink = nullptr;      // owned by the pipeline
    Shared *shared = nullptr;        // owned by the pipeline
    std::shared_ptr<TlsVerdict> tls = std::make_shared<TlsVerdict>();
    bool watching = false;

    bool loaded = false;     // the type is known and the decoder linked
    bool prerolled = false;  // the first audio reached the sink
    bool wasFull = false;    // the queue reached its refill level once
    bool stalled = false;    // ran dry since, waiting for the refill level
    bool checkedSink = false;
    // The last response's status and where it redirects to.
    unsigned httpStatus = 0;
    QString location;

    quint64 lastBytes = 0;
    int silentTicks = 0;
    TimerHandle watchdog;

    static gboolean onBus(GstBus *, GstMessage *message, gpointer data) {
        auto *run = static_cast<Run *>(data);
        run->owner->onBusMessage(*run, message);  // may end this run
        return G_SOURCE_CONTINUE;
    }
};

GstAudioPlayer::GstAudioPlayer(GstPlayerOptions options) : _options(std::move(options)) {
    if (!_options.scheduler) _options.scheduler = systemScheduler();
}

GstAudioPlayer::~GstAudioPlayer() {
    endRun();
    awaitEndedPipelines();
}

void awaitEndedPipelines() {
    PendingJobs &jobs = pendingJobs();
    std::unique_lock lock(jobs.mutex);
    jobs.idle.wait(lock, [&] { return jobs.count == 0; });
}

void GstAudioPlayer::startRun(const QString &url) {
    ++_urlsLoaded;
    auto run = std::make_unique<Run>();
    run->owner = this;
    run->url = url;
    GstElement *pipeline = gst_pipeline_new(nullptr);
    auto *shared = new Shared;
    g_object_set_data_full(G_OBJECT(pipeline), kSharedKey, shared, [](gpointer p) { delete static_cast<Shared *>(p); });
    run->pipeline = pipeline;
    run->shared = shared;

    const bool fake = _options.audioSink == QLatin1String("fake");
    GstElement *source = makeElement("souphttpsrc", "source");
    GstElement *typefind = makeElement("typefind", "typefind");
    GstElement *convert = makeElement("audioconvert", "convert");
    GstElement *resample = makeElement("audioresample", "resample");
    GstElement *volume = makeElement("volume", "volume");
    GstElement *sink = fake ? makeElement("fakesink", "sink") : makeElement("autoaudiosink", "sink");
    GstElement *all[] = {source, typefind, convert, resample, volume, sink};
    if (std::any_of(std::begin(all), std::end(all), [](GstElement *e) { return !e; })) {
        for (GstElement *e : all)
            if (e) gst_object_unref(e);
        gst_object_unref(pipeline);
        auto done = std::exchange(_pendingLoad, nullptr);
        updatePhase();
        if (done) done->fail(QStringLiteral("GStreamer lacks an element of the player"));
        return;
    }
    gst_bin_add_many(GST_BIN(pipeline), source, typefind, convert, resample, volume, sink, nullptr);
    gst_element_link(source, typefind);
    gst_element_link_many(convert, resample, volume, sink, nullptr);
    run->volume = volume;
    run->sink = sink;

    // The network: redirects are followed here, so that each target is checked; the time-out is a
    // little longer than the player's own (see onWatchdog), which also covers a silent server
    // that accepts a new connection and never answers. No ICY metadata is asked for (the titles
    // come from the station's status); a server that sends it anyway is demultiplexed.
    GTlsDatabase *db = recordingDatabase(_options.extraCaFile, run->tls);
    g_object_set(source, "location", url.toUtf8().constData(), "automatic-redirect", FALSE, "iradio-mode", FALSE,
                 "retries", 0, "timeout", guint(std::ceil(_options.networkTimeoutSeconds)) + 1, "user-agent",
                 "Tamsel FM", "ssl-strict", TRUE, nullptr);
    if (db) {
        g_object_set(source, "tls-database", db, nullptr);
        g_object_unref(db);
    }
    GstPad *sourcePad = gst_element_get_static_pad(source, "src");
    gst_pad_add_probe(sourcePad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      watchSource, shared, nullptr);
    gst_object_unref(sourcePad);
    g_signal_connect(typefind, "have-type", G_CALLBACK(onHaveType), nullptr);
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(onElementAdded), nullptr);
    if (fake) g_object_set(sink, "sync", TRUE, nullptr);
    g_object_set(volume, "volume", _volume, nullptr);

    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    gst_bus_add_watch(bus, &Run::onBus, run.get());
    gst_object_unref(bus);
    run->watching = true;

    // The network time-out, checked on the UI thread.
    Run *raw = run.get();
    const auto tick = std::chrono::milliseconds(std::llround(_options.networkTimeoutSeconds * 1000.0 / kWatchdogTicks));
    run->watchdog =
        _options.scheduler->periodic(std::max(tick, std::chrono::milliseconds(1)), [this, raw] { onWatchdog(*raw); });
    _run = std::move(run);
    applyState();
}

// Hands the pipeline to GStreamer's threads to be stopped and freed; nothing of it reaches the
// player afterwards.
void GstAudioPlayer::endRun() {
    if (!_run) return;
    std::unique_ptr<Run> run = std::move(_run);
    run->watchdog.cancel();
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(run->pipeline));
    if (run->watching) gst_bus_remove_watch(bus);
    gst_object_unref(bus);
    requestState(run->pipeline, GST_STATE_NULL);
    gst_object_unref(run->pipeline);
}

// What the pipeline should do now: play while the listener wants sound and the queue is not
// refilling; otherwise hold (prerolled, so play starts at once).
void GstAudioPlayer::applyState() {
    if (!_run) return;
    const GstState state = !_paused && !_run->stalled ? GST_STATE_PLAYING : GST_STATE_PAUSED;
    if (sharedOf(_run->pipeline)->wanted.load() != state) requestState(_run->pipeline, state);
}

void GstAudioPlayer::onRuntimeOpen() {
    if (!_pendingLoad || _pendingUrl.isEmpty()) return;
    const QString url = std::exchange(_pendingUrl, QString());
    if (const QString error = GstRuntime::error(); !error.isEmpty()) {
        auto done = std::exchange(_pendingLoad, nullptr);
        updatePhase();
        done->fail(error);
        return;
    }
    startRun(url);
    updatePhase();
}

void GstAudioPlayer::onBusMessage(Run &run, GstMessage *message) {
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ELEMENT: {
            // The HTTP source tells each response's status and headers.
            const GstStructure *s = gst_message_get_structure(message);
            if (!s || !gst_structure_has_name(s, "http-headers")) break;
            guint status = 0;
            gst_structure_get_uint(s, "http-status-code", &status);
            run.httpStatus = status;
            run.location.clear();
            GstStructure *headers = nullptr;
            if (gst_structure_get(s, "response-headers", GST_TYPE_STRUCTURE, &headers, nullptr) && headers) {
                const int n = gst_structure_n_fields(headers);
                for (int i = 0; i < n; ++i) {
                    const char *name = gst_structure_nth_field_name(headers, guint(i));
                    const GValue *value = gst_structure_get_value(headers, name);
                    if (g_ascii_strcasecmp(name, "Location") == 0 && G_VALUE_HOLDS_STRING(value))
                        run.location = QString::fromUtf8(g_value_get_string(value));
                }
                gst_structure_free(headers);
            }
            break;
        }
        case GST_MESSAGE_STREAM_START:
            if (!run.loaded) {
                run.loaded = true;
                updatePhase();
                if (auto done = std::exchange(_pendingLoad, nullptr)) done->resolve();  // may end this run
            }
            break;
        case GST_MESSAGE_ASYNC_DONE:
            if (GST_MESSAGE_SRC(message) != GST_OBJECT(run.pipeline) || run.prerolled) break;
            run.prerolled = true;
            if (!run.checkedSink && _options.audioSink.isEmpty()) {
                // The automatic sink falls back to a silent one when no device opens.
                run.checkedSink = true;
                bool silent = false;
                GstIterator *it = gst_bin_iterate_elements(GST_BIN(run.sink));
                GValue item = G_VALUE_INIT;
                while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
                    GstElementFactory *factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
                    silent |= factory && g_str_equal(gst_plugin_feature_get_name(factory), "fakesink");
                    g_value_reset(&item);
                }
                g_value_unset(&item);
                gst_iterator_free(it);
                if (silent && !_reportedNoDevice) {
                    _reportedNoDevice = true;
                    debugLog(QStringLiteral("audio output error: "),
                             QStringLiteral("no audio device could be opened, the stream plays without sound"));
                }
            }
            updatePhase();
            break;
        case GST_MESSAGE_BUFFERING: {
            gint percent = 100;
            gst_message_parse_buffering(message, &percent);
            if (percent >= 100) {
                run.wasFull = true;
                run.stalled = false;
            } else if (run.wasFull) {
                run.stalled = true;  // ran dry: hold until the refill level is there again
            }
            applyState();
            updatePhase();
            break;
        }
        case GST_MESSAGE_EOS:
            if (!run.loaded) {
                onError(run, QStringLiteral("the stream ended before it could be played"), 0);
                return;
            }
            _ended = true;
            _playing = false;
            endRun();
            updatePhase();
            break;
        case GST_MESSAGE_ERROR: {
            GError *error = nullptr;
            gchar *debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            const bool fromSource = g_strcmp0(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)), "source") == 0;
            const QUrl url(run.url);
            QString text;
            FailureKind kind = FailureKind::refused;  // unless none of the refusals below applies
            {
                const std::lock_guard lock(run.tls->mutex);
                if (fromSource && run.tls->flags != 0)
                    text = QStringLiteral("TLS: certificate of %1 refused (%2)")
                               .arg(url.host(), tlsReasons(run.tls->flags));
            }
            if (text.isEmpty() && fromSource && run.httpStatus >= 300 && run.httpStatus < 400 &&
                !run.location.isEmpty()) {
                // A redirect, followed here: only to http or https, never from https to http.
                const QUrl target = url.resolved(QUrl(run.location));
                const QString next = target.toString(QUrl::FullyEncoded);
                if (!isAllowedStreamUrl(next))
                    text = QStringLiteral("refused redirect (only http and https are played): ") + next.left(200);
                else if (url.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http"))
                    text = QStringLiteral("Insecure redirect from %1 to %2").arg(run.url.left(200), next.left(200));
                else if (++_redirects > kMaxRedirects)
                    text = QStringLiteral("too many redirects (more than %1)").arg(kMaxRedirects);
                else if (_pendingLoad) {
                    g_clear_error(&error);
                    g_free(debug);
                    endRun();
                    startRun(next);
                    updatePhase();
                    return;
                } else {
                    text = QStringLiteral("redirected while playing");
                    kind = FailureKind::fault;  // the next load follows it
                }
            }
            if (text.isEmpty() && fromSource && run.httpStatus >= 400) {
                text = QStringLiteral("HTTP %1 %2").arg(run.httpStatus).arg(errorText(error));
                kind = httpFailureKind(run.httpStatus);
            }
            if (text.isEmpty()) kind = FailureKind::fault;
            // A read that timed out makes the source ask again from where it was, which a live
            // server answers from its live point: the source calls that "does not support seeking".
            if (text.isEmpty() && fromSource && error && error->domain == GST_RESOURCE_ERROR &&
                error->code == GST_RESOURCE_ERROR_SEEK)
                text = QStringLiteral("no data from the stream for %1 s").arg(_options.networkTimeoutSeconds);
            if (text.isEmpty()) text = errorText(error);
            const int code = error ? error->code : 0;
            g_clear_error(&error);
            g_free(debug);
            onError(run, text, code, kind);
            return;
        }
        default:
            break;
    }
}

// A failed run: a load waiting for it fails; a stream that had loaded ends, told on errors().
void GstAudioPlayer::onError(Run &run, const QString &text, int code, FailureKind kind) {
    const bool wasLoaded = run.loaded;
    _playing = false;
    _ended = false;
    endRun();
    auto done = std::exchange(_pendingLoad, nullptr);
    updatePhase();
    if (done) {
        done->fail(text, kind);
        return;
    }
    if (wasLoaded) _errors.push(PlaybackError{code, text, kind});
}

// Data must keep coming while the listener wants sound, or while the stream loads, until the
// server ends the stream; a paused stream fills its queue and then rightly waits.
void GstAudioPlayer::onWatchdog(Run &run) {
    const quint64 bytes = run.shared->bytes.load(std::memory_order_relaxed);
    const bool waits = (_paused && run.loaded) || run.shared->sourceEnded.load();
    if (bytes != run.lastBytes || waits) {
        run.lastBytes = bytes;
        run.silentTicks = 0;
        return;
    }
    if (++run.silentTicks < kWatchdogTicks) return;
    onError(run, QStringLiteral("no data from the stream for %1 s").arg(_options.networkTimeoutSeconds), 0);
}

void GstAudioPlayer::updatePhase() {
    if (!_run)
        _phase = _pendingLoad ? ProcessingPhase::loading : _ended ? ProcessingPhase::completed : ProcessingPhase::idle;
    else if (!_run->loaded)
        _phase = ProcessingPhase::loading;
    else if (!_run->prerolled || _run->stalled)
        _phase = ProcessingPhase::buffering;
    else
        _phase = ProcessingPhase::ready;
    publishState(_playing, _phase);
}

QCoro::Task<> GstAudioPlayer::stop() {
    endRun();
    _playing = false;
    _ended = false;
    _pendingUrl.clear();
    auto pending = std::exchange(_pendingLoad, nullptr);
    updatePhase();
    if (pending) pending->fail(QStringLiteral("loading was stopped"));
    co_return;
}

QCoro::Task<> GstAudioPlayer::setUrl(QString given) {
    // The scheme in lower case, as the pipeline's source elements take it ("HTTP://" is http).
    const std::optional<QString> playable = playableStreamUrl(given);
    if (!playable)
        throw Failure(QStringLiteral("refused stream URL (only http and https are played): ") + given.left(200),
                      FailureKind::refused);
    const QString url = *playable;
    if (!eventLoopRunsGlib())
        throw Failure(QStringLiteral("the player needs Qt's GLib event loop for GStreamer's messages"));

    // A newer load replaces any that is still under way.
    auto replaced = std::exchange(_pendingLoad, nullptr);
    endRun();
    _ended = false;
    _redirects = 0;
    auto done = Completion::create();
    _pendingLoad = done;
    if (GstRuntime::isOpen()) {
        _pendingUrl.clear();
        if (const QString error = GstRuntime::error(); !error.isEmpty()) {
            _pendingLoad = nullptr;
            done->fail(error);
        } else {
            startRun(url);
        }
    } else {
        // GStreamer is still starting (or not yet asked to): the load begins once it has.
        _pendingUrl = url;
        GstRuntime::preload();
        auto *watcher = new QFutureWatcher<void>(this);
        connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
            watcher->deleteLater();
            onRuntimeOpen();
        });
        watcher->setFuture(GstRuntime::opened());
    }
    updatePhase();
    if (replaced) replaced->fail(QStringLiteral("loading was replaced by another stream"));
    auto loaded = done->wait();
    co_await loaded;
}

QCoro::Task<> GstAudioPlayer::play() {
    _paused = false;
    _playing = true;
    if (_run) _run->silentTicks = 0;  // the queue may have been full while paused
    applyState();
    updatePhase();
    co_return;
}

QCoro::Task<> GstAudioPlayer::pause() {
    _paused = true;
    _playing = false;
    applyState();
    updatePhase();
    co_return;
}

QCoro::Task<> GstAudioPlayer::setVolume(double volume) {
    _volume = std::clamp(volume, 0.0, 1.0);
    if (_run) g_object_set(_run->volume, "volume", _volume, nullptr);
    co_return;
}

std::chrono::milliseconds GstAudioPlayer::position() const {
    gint64 ns = 0;
    if (!_run || !_run->prerolled || !gst_element_query_position(_run->pipeline, GST_FORMAT_TIME, &ns) || ns < 0)
        return {};
    return std::chrono::milliseconds(ns / GST_MSECOND);
}

std::chrono::milliseconds GstAudioPlayer::bufferedPosition() const {
    if (!_run) return {};
    guint64 queued = 0;
    if (GstElement *queue = gst_bin_get_by_name(GST_BIN(_run->pipeline), "buffer")) {
        g_object_get(queue, "current-level-time", &queued, nullptr);
        gst_object_unref(queue);
    }
    return position() + std::chrono::milliseconds(queued / GST_MSECOND);
}

QString GstAudioPlayer::decoderName() const {
    if (!_run) return {};
    const std::lock_guard lock(_run->shared->decoderMutex);
    return _run->shared->decoder;
}

}  // namespace tamsel
