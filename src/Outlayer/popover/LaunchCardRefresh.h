#pragma once

#include "Outlayer/app/MainThread.h"

#include "OutlayerKit/dashboard/ServiceItem.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <utility>

namespace outlayer {

// Starts the refresh of one card and returns at once. The task is not kept and never cancelled; it
// runs on the main thread, suspends while the state's refreshCard waits for the network, and shows
// its outcome through the state. A state that is gone by then is left alone.
template <typename State>
void launchCardRefresh(ServiceItem item, State& appState) {
    assertMainThread();
    [](ServiceItem card, QPointer<State> state) -> QCoro::Task<> {
        if (state) {
            co_await state->refreshCard(std::move(card));
        }
    }(std::move(item), QPointer<State>(&appState));
}

// Starts a refresh of every card, the same way.
template <typename State>
void launchRefresh(State& appState) {
    assertMainThread();
    [](QPointer<State> state) -> QCoro::Task<> {
        if (state) {
            co_await state->refresh();
        }
    }(QPointer<State>(&appState));
}

}  // namespace outlayer
