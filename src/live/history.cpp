#include "live/history.h"

namespace tamsel {

void recordTrend(TrendMap &trends, const StatusMap &statuses, const QDateTime &now) {
    for (const auto &entry : statuses) {
        if (!entry.status) continue;
        auto &trend = trends[entry.id];
        trend.push_back({now, entry.status->listeners});
        if (trend.size() > kTrendCap) trend.erase(trend.begin(), trend.end() - kTrendCap);
    }
}

void recordHistory(HistoryMap &history, const QString &stationId, const std::optional<LiveStatus> &status,
                   const QDateTime &now) {
    if (!status) return;
    const std::optional<QString> &candidate = status->title ? status->title : status->streamTitle;
    if (!candidate) return;
    const QString title = candidate->trimmed();
    if (title.isEmpty() || isJunk(title) || title.startsWith(u"http")) return;

    const QString key = TrackPlay::keyOf(status->artist, title);
    auto &list = history[stationId];
    if (!list.empty() && list.front().key() == key) {
        list.front().lastHeard = now;
        return;
    }
    list.insert(list.begin(), TrackPlay{status->artist, title, now, now});
    if (list.size() > kHistoryCap) list.resize(kHistoryCap);
}

}  // namespace tamsel
