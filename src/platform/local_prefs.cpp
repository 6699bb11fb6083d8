/*
 * Looks a key up in memory first and asks the host only on a miss, while a write fills memory
 * before it goes to the host. Both paths share one state block, whose flag, once cleared by
 * either, keeps later calls off the channel.
 */
#include "platform/local_prefs.h"

#include <QVariantMap>

namespace tamsel {

// Keeps only the address, so the channel must still exist whenever get() or set() is called.
LocalPrefs::LocalPrefs(MethodChannel &channel) : _channel(&channel) {}

QCoro::Task<std::optional<QString>> LocalPrefs::get(QString key) {
    // After the co_await only this pointer and locals may be used, not members.
    const std::shared_ptr<State> state = _state;  // outlives this store if need be
    if (const auto it = state->memory.constFind(key); it != state->memory.constEnd()) co_return *it;
    if (!state->nativeAvailable) co_return std::nullopt;

    // (Arguments built before the co_await: GCC 12 rejects QStringLiteral inside one.)
    QVariantMap arguments;
    arguments.insert(QString::fromLatin1("key"), key);
    const MethodResult result = co_await _channel->invokeMethod(QString::fromLatin1("prefGet"), arguments);
    const QVariant &value = result.value;
    const bool isNull = !value.isValid() || value.isNull();
    // Null is exempt because an invalid QVariant is not of type QString either: without the
    // exemption, reading one unset key would switch the channel off. An integer answer does so.
    if (result.failed() || (!isNull && value.typeId() != QMetaType::QString)) {
        state->nativeAvailable = false;
        co_return std::nullopt;
    }
    // Not remembered, so the next get() of this key asks the host again.
    if (isNull) co_return std::nullopt;
    const QString text = value.toString();
    state->memory.insert(key, text);
    co_return text;
}

QCoro::Task<> LocalPrefs::set(QString key, QString value) {
    const std::shared_ptr<State> state = _state;
    state->memory.insert(key, value);
    if (!state->nativeAvailable) co_return;
    QVariantMap arguments;
    arguments.insert(QString::fromLatin1("key"), key);
    arguments.insert(QString::fromLatin1("value"), value);
    const MethodResult result = co_await _channel->invokeMethod(QString::fromLatin1("prefSet"), arguments);
    // The value stays in memory, so get() still returns it.
    if (result.failed()) state->nativeAvailable = false;
}

LocalPrefs &LocalPrefs::instance() {
    static LocalPrefs prefs(permissionsChannel());
    return prefs;
}

}  // namespace tamsel
