#pragma once
// A named request/response link between the application and native code of its host. Either side
// calls named methods with simple arguments (strings, booleans, maps of strings, or nothing; carried
// as QVariant) and gets an answer or a failure.
//
// The desktop host serves no method on any channel, so by default every call from the application
// fails at once. A host that does (a test, or a future host) installs its handler with
// setHostHandler() and calls the application's handler with callApp().
//
// Contract: calls never throw; a failure is MethodResult::error. Handlers may be replaced or removed
// while a call is in flight; the call finishes with the handler it started with. The channel may be
// destroyed while a call is in flight.
//
// Threading: UI thread only.

#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <functional>

namespace tamsel {

struct MethodResult {
    QVariant value;  // the answer; an invalid QVariant is null
    QString error;   // why the call failed; empty on success

    bool failed() const { return !error.isEmpty(); }
    static MethodResult success(QVariant value = {}) { return {std::move(value), {}}; }
    static MethodResult failure(QString error) { return {{}, std::move(error)}; }
};

class MethodChannel {
public:
    using Handler = std::function<QCoro::Task<MethodResult>(QString method, QVariant arguments)>;

    explicit MethodChannel(QString name);
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const QString &name() const { return _name; }

    // Application side: calls a method of the host. Fails at once when the host serves none.
    QCoro::Task<MethodResult> invokeMethod(QString method, QVariant arguments = {});
    // Application side: installs the handler for calls from the host; an empty handler removes it.
    void setMethodCallHandler(Handler handler) { _appHandler = std::move(handler); }
    bool hasMethodCallHandler() const { return bool(_appHandler); }

    // Host side: installs the host's handler; an empty handler removes it.
    void setHostHandler(Handler handler) { _hostHandler = std::move(handler); }
    bool hasHostHandler() const { return bool(_hostHandler); }
    // Host side: calls the application's handler. Fails at once when the application has none.
    QCoro::Task<MethodResult> callApp(QString method, QVariant arguments = {});

private:
    static QCoro::Task<MethodResult> call(Handler handler, QString channel, QString method, QVariant arguments);

    QString _name;
    Handler _appHandler;
    Handler _hostHandler;
};

// The channel for preferences and notification permission results.
inline constexpr const char *kPermissionsChannelName = "de.tamsel.tamsel_fm/permissions";
// Process-wide instance of that channel; the desktop host installs no handler on it.
MethodChannel &permissionsChannel();

}  // namespace tamsel
