#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#include <gst/gst.h>
#pragma pop_macro("signals")

#include "platform/gst_runtime.h"

#include <QPromise>
#include <QStringList>

#include <future>
#include <mutex>

namespace tamsel {

namespace {

// Elements every stream needs, and the package that brings each.
struct Needed {
    const char *element;
    const char *package;
    bool loadAtStart;  // loaded with the start-up; the others when a stream needs them
};
constexpr Needed kNeeded[] = {
    {"souphttpsrc", "gstreamer1.0-plugins-good", true},
    {"typefind", "libgstreamer1.0-0", true},
    {"queue2", "libgstreamer1.0-0", true},
    {"fakesink", "libgstreamer1.0-0", true},
    {"icydemux", "gstreamer1.0-plugins-good", true},
    {"mpegaudioparse", "gstreamer1.0-plugins-good", true},
    {"mpg123audiodec", "gstreamer1.0-plugins-good", true},
    {"audioconvert", "gstreamer1.0-plugins-base", true},
    {"audioresample", "gstreamer1.0-plugins-base", true},
    {"volume", "gstreamer1.0-plugins-base", true},
    {"autoaudiosink", "gstreamer1.0-plugins-good", true},
    // The content types the type finder knows live in one plugin; it is small.
    {"id3demux", "gstreamer1.0-plugins-good", false},
    {"aacparse", "gstreamer1.0-plugins-good", false},
    {"avdec_aac", "gstreamer1.0-libav", false},
};

QString open() {
    GError *error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        const QString why =
            QStringLiteral("GStreamer cannot start: ") + QString::fromUtf8(error ? error->message : "unknown reason");
        g_clear_error(&error);
        return why;
    }
    // The name the sound server shows for the program's stream.
    if (!g_get_application_name()) g_set_application_name("Tamsel FM");
    QStringList missing;
    for (const Needed &n : kNeeded) {
        GstElementFactory *factory = gst_element_factory_find(n.element);
        if (!factory) {
            missing << QStringLiteral("%1 (%2)").arg(QLatin1String(n.element), QLatin1String(n.package));
            continue;
        }
        if (n.loadAtStart) {
            if (GstPluginFeature *loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)))
                gst_object_unref(loaded);
        }
        gst_object_unref(factory);
    }
    // The desktop's sound server, which the automatic sink tries first.
    if (GstElementFactory *pulse = gst_element_factory_find("pulsesink")) {
        if (GstPluginFeature *loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(pulse))) gst_object_unref(loaded);
        gst_object_unref(pulse);
    }
    // The TLS back end (a GIO module) and its system trust store.
    if (GTlsDatabase *system = g_tls_backend_get_default_database(g_tls_backend_get_default())) g_object_unref(system);
    if (!missing.isEmpty()) return QStringLiteral("GStreamer lacks ") + missing.join(QStringLiteral(", "));
    return {};
}

struct Opener {
    std::mutex mutex;
    QPromise<void> done;  // finished by the opening thread
    bool finished = false;
    QString error;
    // Declared after the promise: destroying the last future of an async call waits for its
    // thread, which must still find the promise.
    std::shared_future<void> result;

    Opener() { done.start(); }
};

Opener &opener() {
    static Opener instance;
    return instance;
}

}  // namespace

void GstRuntime::preload() {
    Opener &o = opener();
    const std::lock_guard lock(o.mutex);
    if (o.result.valid()) return;
    o.result = std::async(std::launch::async, [&o] {
                   QString error = open();
                   {
                       const std::lock_guard inner(o.mutex);
                       o.error = std::move(error);
                       o.finished = true;
                   }
                   o.done.finish();
               }).share();
}

QFuture<void> GstRuntime::opened() { return opener().done.future(); }

bool GstRuntime::isOpen() {
    Opener &o = opener();
    const std::lock_guard lock(o.mutex);
    return o.finished;
}

QString GstRuntime::error() {
    Opener &o = opener();
    const std::lock_guard lock(o.mutex);
    return o.error;
}

void GstRuntime::awaitOpening() {
    Opener &o = opener();
    std::shared_future<void> begun;
    {
        const std::lock_guard lock(o.mutex);
        begun = o.result;
    }
    if (begun.valid()) begun.wait();
}

}  // namespace tamsel
