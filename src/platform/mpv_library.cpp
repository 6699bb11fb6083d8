#include "platform/mpv_library.h"

#include "platform/completion.h"  // Failure

#include <QByteArray>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <dlfcn.h>

#include <future>
#include <mutex>

namespace tamsel {

namespace {

struct Opened {
    MpvLibrary api;
    QString error;  // empty when api is complete
};

// The library's file name carries the major version of the client API it was built against.
Opened open() {
    Opened out;
    const QByteArray versioned = "libmpv.so." + QByteArray::number(MPV_CLIENT_API_VERSION >> 16);
    QStringList reasons;
    void *lib = nullptr;
    for (const QByteArray &name : {versioned, QByteArray("libmpv.so")}) {
        lib = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
        if (lib) break;
        reasons << QString::fromLocal8Bit(dlerror());
    }
    if (!lib) {
        out.error = QStringLiteral("libmpv cannot be loaded: ") + reasons.join(QStringLiteral("; "));
        return out;
    }
    // Kept open for the rest of the program: its threads may outlive any one player.
    const auto find = [&](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(lib, name));
        if (!function && out.error.isEmpty()) out.error = QStringLiteral("libmpv lacks ") + QLatin1String(name);
    };
    MpvLibrary &api = out.api;
    find(api.create, "mpv_create");
    find(api.initialize, "mpv_initialize");
    find(api.terminateDestroy, "mpv_terminate_destroy");
    find(api.setOptionString, "mpv_set_option_string");
    find(api.setProperty, "mpv_set_property");
    find(api.setPropertyString, "mpv_set_property_string");
    find(api.getProperty, "mpv_get_property");
    find(api.observeProperty, "mpv_observe_property");
    find(api.requestLogMessages, "mpv_request_log_messages");
    find(api.setWakeupCallback, "mpv_set_wakeup_callback");
    find(api.waitEvent, "mpv_wait_event");
    find(api.commandString, "mpv_command_string");
    find(api.commandRet, "mpv_command_ret");
    find(api.freeNodeContents, "mpv_free_node_contents");
    find(api.errorString, "mpv_error_string");
    return out;
}

struct Loader {
    std::mutex mutex;
    QPromise<void> done;  // finished by the opening thread
    // Declared after the promise: destroying the last future of an async call waits for its
    // thread, which must still find the promise.
    std::shared_future<Opened> result;

    Loader() { done.start(); }
};

Loader &loader() {
    static Loader instance;
    return instance;
}

std::shared_future<Opened> opening() {
    Loader &l = loader();
    const std::lock_guard lock(l.mutex);
    if (!l.result.valid()) {
        l.result = std::async(std::launch::async, [&l] {
                       Opened out = open();
                       l.done.finish();
                       return out;
                   }).share();
    }
    return l.result;
}

}  // namespace

void MpvLibrary::preload() { (void)opening(); }

QFuture<void> MpvLibrary::opened() { return loader().done.future(); }

void MpvLibrary::awaitOpening() {
    Loader &l = loader();
    std::shared_future<Opened> begun;
    {
        const std::lock_guard lock(l.mutex);
        begun = l.result;
    }
    if (begun.valid()) begun.wait();
}

const MpvLibrary &MpvLibrary::get() {
    static const std::shared_future<Opened> future = opening();
    const Opened &opened = future.get();
    if (!opened.error.isEmpty()) throw Failure(opened.error);
    return opened.api;
}

}  // namespace tamsel
