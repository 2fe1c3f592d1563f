/*
 * Filters pushes into dashboard reads: decide handles each push, runEnded settles a read owed from
 * a refresh, and both record it in the shared lastSyncAt.
 */
#include "OutlayerUI/push/PushCoalescer.h"

namespace outlayer {

PushCoalescer::Decision PushCoalescer::decide(TimePoint now, bool refreshRunning) {
    if (refreshRunning) {
        syncOwedAfterRun = true;
        return Decision::deferToRunEnd;
    }
    // With lastSyncAt at 10.0 s, a push at 11.5 s is ignored and one at 12.0 s syncs, because the
    // gap must be strictly under two seconds.
    if (lastSyncAt && now >= *lastSyncAt && now - *lastSyncAt < window) {
        return Decision::ignore;
    }
    lastSyncAt = now;
    return Decision::sync;
}

bool PushCoalescer::runEnded(TimePoint now) {
    if (!syncOwedAfterRun) {
        return false;
    }
    syncOwedAfterRun = false;
    lastSyncAt = now;
    return true;
}

}  // namespace outlayer
