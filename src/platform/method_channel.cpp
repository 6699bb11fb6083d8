#include "platform/method_channel.h"

namespace tamsel {

MethodChannel::MethodChannel(QString name) : _name(std::move(name)) {}

QCoro::Task<MethodResult> MethodChannel::invokeMethod(QString method, QVariant arguments) {
    return call(_hostHandler, _name, std::move(method), std::move(arguments));
}

QCoro::Task<MethodResult> MethodChannel::callApp(QString method, QVariant arguments) {
    return call(_appHandler, _name, std::move(method), std::move(arguments));
}

// Static and taking the handler by value: the coroutine frame owns what it uses, so neither a
// replaced handler nor a destroyed channel can pull it away mid-call.
QCoro::Task<MethodResult> MethodChannel::call(Handler handler, QString channel, QString method, QVariant arguments) {
    if (!handler) {
        co_return MethodResult::failure(
            QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel));
    }
    co_return co_await handler(std::move(method), std::move(arguments));
}

MethodChannel &permissionsChannel() {
    static MethodChannel channel{QString::fromLatin1(kPermissionsChannelName)};
    return channel;
}

}  // namespace tamsel
