#include "platform/network_watch.h"

#include <QNetworkInformation>

namespace tamsel {

NetworkWatch::NetworkWatch(std::function<void()> onBack, QObject *parent)
    : QObject(parent), _onBack(std::move(onBack)) {
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) return;
    auto *info = QNetworkInformation::instance();
    // Unknown counts as online: only a real loss of the network is followed by a return.
    _online = info->reachability() == QNetworkInformation::Reachability::Online ||
              info->reachability() == QNetworkInformation::Reachability::Unknown;
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability now) {
        const bool online = now == QNetworkInformation::Reachability::Online;
        const bool back = online && !_online;
        _online = online || now == QNetworkInformation::Reachability::Unknown;
        if (back && _onBack) _onBack();
    });
}

}  // namespace tamsel
