#pragma once
// Tells when the desktop's network comes back: the reachability that the system reports
// (QNetworkInformation; NetworkManager on Linux) moving to online from anything less, which is
// also what a machine waking from sleep shows once it has its connection again. Where no back end
// reports reachability, it never tells anything.
//
// Threading: UI thread only.

#include <QObject>

#include <functional>

namespace tamsel {

class NetworkWatch final : public QObject {
    Q_OBJECT
public:
    // Loads the system's reachability back end (a plugin talking to the network manager), so build
    // it once the window is on screen rather than before.
    explicit NetworkWatch(std::function<void()> onBack, QObject *parent = nullptr);

private:
    std::function<void()> _onBack;
    bool _online = true;
};

}  // namespace tamsel
