/*
 * Keeps listener trends and play histories per station, and builds the id lookups they rely on.
 * The index of listed stations decides which ids recordTrend() samples and which forgetUnlisted()
 * keeps; recordHistory() does not check the id against it.
 */
#include "live/history.h"

namespace tamsel {

// Backwards, so that the first entry of a repeated id wins.
IdIndex indexStations(const std::vector<Station> &stations) {
    IdIndex index;
    index.reserve(qsizetype(stations.size()));
    for (qsizetype i = qsizetype(stations.size()) - 1; i >= 0; --i) index.insert(stations[std::size_t(i)].id, i);
    return index;
}

IdIndex indexStatuses(const StatusMap &statuses) {
    IdIndex index;
    index.reserve(qsizetype(statuses.size()));
    // Ids a, b, a are written as a=2, b=1, a=0; insert() replaces, so a ends at 0.
    for (qsizetype i = qsizetype(statuses.size()) - 1; i >= 0; --i) index.insert(statuses[std::size_t(i)].id, i);
    return index;
}

void recordTrend(TrendMap &trends, const StatusMap &statuses, const IdIndex &listed, const QDateTime &now) {
    for (const auto &entry : statuses) {
        if (!entry.status || !listed.contains(entry.id)) continue;
        auto &trend = trends[entry.id];
        trend.push_back({now, entry.status->listeners});
        if (trend.size() > kTrendCap) trend.erase(trend.begin(), trend.end() - kTrendCap);
    }
}

void forgetUnlisted(TrendMap &trends, HistoryMap &history, const IdIndex &listed) {
    trends.removeIf([&](const auto &it) { return !listed.contains(it.key()); });
    history.removeIf([&](const auto &it) { return !listed.contains(it.key()); });
}

void recordHistory(HistoryMap &history, const QString &stationId, const std::optional<LiveStatus> &status,
                   const QDateTime &now) {
    if (!status) return;
    // A title that is present but empty does not fall back to the stream title; the check below
    // then drops it.
    const std::optional<QString> &candidate = status->title ? status->title : status->streamTitle;
    if (!candidate) return;
    const QString title = candidate->trimmed();
    if (title.isEmpty() || isJunk(title) || title.startsWith(u"http")) return;

    const QString key = TrackPlay::keyOf(status->artist, title);
    // Looked up only after the checks, since operator[] creates an empty history for a new id.
    auto &list = history[stationId];
    // Only the newest entry is compared, so tracks A, B, A leave three entries.
    if (!list.empty() && list.front().key() == key) {
        list.front().lastHeard = now;
        return;
    }
    list.insert(list.begin(), TrackPlay{status->artist, title, now, now});
    if (list.size() > kHistoryCap) list.resize(kHistoryCap);
}

}  // namespace tamsel
