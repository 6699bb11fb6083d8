#pragma once
// Play history and listener trends: what a sequence of status polls leaves behind per station.
// Pure bookkeeping over plain containers; the live radio service calls it after each poll.

#include "live/records.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace tamsel {

struct StatusEntry {
    QString id;
    std::optional<LiveStatus> status;  // none when the document held no object for the id
};
// Statuses of one poll, in the order of the statuses document.
using StatusMap = std::vector<StatusEntry>;
// Station id to its history, newest first.
using HistoryMap = QHash<QString, std::vector<TrackPlay>>;
// Station id to its trend, oldest first.
using TrendMap = QHash<QString, std::vector<ListenerSample>>;
// Station id to its place in the station list, or in a StatusMap (the first entry of the id).
using IdIndex = QHash<QString, qsizetype>;

IdIndex indexStations(const std::vector<Station> &stations);
IdIndex indexStatuses(const StatusMap &statuses);

inline constexpr std::size_t kHistoryCap = 40;
inline constexpr std::size_t kTrendCap = 80;

// Appends one sample, stamped `now`, to the trend of every listed station that has a status; keeps
// the newest kTrendCap samples. Ids that are not in the station list get no trend: a server that
// answers new ids at every poll must not grow the memory.
void recordTrend(TrendMap &trends, const StatusMap &statuses, const IdIndex &listed, const QDateTime &now);

// Drops the trends and histories of stations that are no longer listed.
void forgetUnlisted(TrendMap &trends, HistoryMap &history, const IdIndex &listed);

// Records what the station plays now: the status's title (or its stream title), trimmed, unless it
// is empty, junk or starts with "http". The same track as the newest entry (by TrackPlay::key) only
// moves that entry's lastHeard; another track goes in front. Keeps the newest kHistoryCap entries.
void recordHistory(HistoryMap &history, const QString &stationId, const std::optional<LiveStatus> &status,
                   const QDateTime &now);

}  // namespace tamsel
