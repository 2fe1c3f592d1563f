/*
 * Runs the crash-report client, in which public methods on any thread feed one background worker.
 * Each method fills in what the caller left out (tags, attributes, IDs, times, a stack) under the
 * shared mutex and appends an item to a deque. The worker swaps the whole deque out, runs each
 * item's hook, writes the envelope into the `ReportQueue` folder and posts it. A file stays in the
 * folder when the answer says "later". `start` must be called first: until it succeeds, `enabled`
 * stays false and every other call does nothing. The `Backlog` item that `start` queues first
 * turns earlier runs' crash markers into envelopes and sends what was left, before this run's
 * items. The `handedOver` and `finished` counters let `flush` wait for the worker.
 */
#include "OutlayerKit/crashreport/EnvelopeCrashReportClient.h"

#include "OutlayerKit/crashreport/BreadcrumbRing.h"
#include "OutlayerKit/crashreport/CrashReportDSN.h"
#include "OutlayerKit/crashreport/CrashReportEnvelope.h"
#include "OutlayerKit/crashreport/FatalSignalMarker.h"
#include "OutlayerKit/crashreport/ReportQueue.h"
#include "OutlayerKit/crashreport/UncaughtExceptionHandler.h"
#include "OutlayerKit/crypto/Digest.h"
#include "OutlayerKit/diagnostics/SystemLog.h"
#include "OutlayerKit/net/CurlTransport.h"
#include "OutlayerKit/storage/UserDirectories.h"

#include <sys/random.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>
#include <variant>

namespace outlayer {

namespace {

using Clock = std::chrono::system_clock;

// Reports that earlier runs left behind: crash markers and unsent envelopes.
struct Backlog {};

using Item = std::variant<CrashReportBreadcrumb, CrashReportEvent, CrashReportLogRecord, Backlog>;

// The outcome of one post. `delivered` and `refused` both lead to the queued file being removed;
// `later` keeps it for a later start.
enum class Delivery { delivered, refused, later };

// Fills up to 32 bytes from `getrandom` and returns `hexString` of them. Short reads loop until
// the count is filled, and EINTR retries. Any other failure throws `std::system_error`. Event,
// trace and log envelope IDs all ask for 16 bytes.
std::string randomHex(std::size_t byteCount) {
    std::array<unsigned char, 32> bytes{};
    byteCount = std::min(byteCount, bytes.size());
    std::size_t filled = 0;
    while (filled < byteCount) {
        const ssize_t n = ::getrandom(bytes.data() + filled, byteCount - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
    }
    return hexString(std::span<const unsigned char>(bytes.data(), byteCount));
}

// Strips ASCII whitespace from both ends. For "  abc\n", `first` is 2 and the last non-blank is 4,
// so `substr(2, 3)` gives "abc". Empty or all-blank input gives an empty view.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Nothing when the user's data home is unknown; `start` then runs without a folder unless the
// configuration names one.
std::optional<std::filesystem::path> defaultReportsDirectory() {
    const auto data = UserDirectories::dataHome();
    if (!data) {
        return std::nullopt;
    }
    return *data / "Outlayer" / "reports";
}

}  // namespace

// The state shared between the public methods and the worker. The worker lambda and the
// uncaught-exception handler hold a raw `Impl*`, so the destructor must remove the handler and
// join the worker before `impl_` can go.
struct EnvelopeCrashReportClient::Impl {
    explicit Impl(Configuration chosen) : configuration(std::move(chosen)) {
        // A null transport in the configuration falls back to libcurl.
        transport = configuration.transport ? configuration.transport : std::make_shared<CurlTransport>();
    }

    Configuration configuration;
    std::shared_ptr<const HTTPTransport> transport;

    mutable std::mutex mutex;
    // `wake` is signalled when `items` gains an entry; `progress` is signalled whenever `finished`
    // grows, for `flush`.
    std::condition_variable_any wake;
    std::condition_variable_any progress;
    // `started` is set by the first `start` call even when that call ends with the client off, so
    // later `start` calls do nothing.
    bool started = false;
    bool enabled = false;
    // Set once under the lock before `enabled`; read-only afterwards.
    CrashReportOptions options;
    std::optional<CrashReportDSN> dsn;
    std::optional<ReportQueue> queue;
    std::string traceID;
    bool holdsSignalHandlers = false;
    bool holdsTerminateHandler = false;
    // Guarded by the lock.
    CrashReportScope scope;
    // Holds no breadcrumbs until `start` sizes it from `options.maxBreadcrumbs`.
    BreadcrumbRing trail{0};
    std::deque<Item> items;
    // `handedOver` counts items queued, the start-up backlog included, and `finished` counts those
    // the worker has completed. `flush` waits until `finished` reaches a snapshot of `handedOver`.
    std::uint64_t handedOver = 0;
    std::uint64_t finished = 0;

    std::jthread worker;

    // Reads `options` without the lock; this relies on `options` never changing once `enabled` is
    // set.
    void note(std::string_view text) const {
        if (options.debug) {
            SystemLog::write(SystemLogType::standard, "crash reports: " + std::string(text));
        }
    }

    // Hands an item to the thread; false when the client is off.
    bool handOver(Item item) {
        {
            std::lock_guard lock(mutex);
            if (!enabled) {
                return false;
            }
            items.push_back(std::move(item));
            ++handedOver;
        }
        // The notification goes out after the lock is released, so the woken worker does not block
        // on it at once.
        wake.notify_one();
        return true;
    }

    // Without a hook, the value passes unchanged. Otherwise the result is the hook's own return
    // type wrapped in an optional, so a hook returning an optional yields two levels to check. A
    // hook that throws yields `nullopt`, and the report is dropped.
    template <typename Hook, typename Value>
    auto passHook(const Hook& hook, Value value) const -> std::optional<std::decay_t<decltype(hook(value))>> {
        if (!hook) {
            return value;
        }
        try {
            return hook(std::move(value));
        } catch (...) {
            // What a failing hook should have cleaned is not sent.
            note("a hook failed; its report was dropped");
            return std::nullopt;
        }
    }

    // Stamps the stored envelope with the DSN and the current time, then posts it. Status 2xx
    // gives `delivered`. Status 429 or 500 and above gives `later`, as does any exception from the
    // transport. Any other status gives `refused`. For example, 503 keeps the file and 404 removes
    // it. An envelope that cannot be stamped counts as refused, so its file goes instead of
    // failing again at every start.
    Delivery post(std::string_view envelope, std::stop_token stop) const {
        const std::optional<std::string> body = CrashReportEnvelope::stamped(envelope, *dsn, Clock::now());
        if (!body) {
            note("an unreadable queued report was dropped");
            return Delivery::refused;
        }
        HTTPRequest request;
        request.url = dsn->envelopeURL();
        request.method = "POST";
        request.headers.set("Content-Type", std::string(CrashReportEnvelope::contentType));
        request.headers.set("X-Sentry-Auth", dsn->authHeader(CrashReportEnvelope::clientName()));
        request.body = *body;
        // Each request is bounded at 30 seconds; the stop token lets the destructor cut it
        // shorter.
        request.timeout = std::chrono::seconds(30);
        int status = 0;
        try {
            status = transport->send(request, stop).response.statusCode;
        } catch (...) {
            note("a report could not be sent; it waits for the next start");
            return Delivery::later;
        }
        if (status >= 200 && status < 300) {
            return Delivery::delivered;
        }
        note("the service answered " + std::to_string(status));
        return status == 429 || status >= 500 ? Delivery::later : Delivery::refused;
    }

    // Nothing when another process holds the file or it is gone.
    std::optional<Delivery> sendQueued(const std::string& name, std::stop_token stop) {
        std::optional<ReportQueue::Claim> claim = queue->claim(name);
        if (!claim) {
            return std::nullopt;
        }
        const Delivery delivery = post(claim->content(), stop);
        // Only `later` leaves the file in the folder, to be tried again at a later start.
        if (delivery != Delivery::later) {
            claim->remove();
        }
        return delivery;
    }

    // Writes the envelope to the folder, then sends it; from memory when there is no folder.
    void deliver(const std::string& envelope, Clock::time_point time, std::string_view id, std::stop_token stop) {
        // Without a folder, the envelope is posted once from memory, and its outcome is not kept.
        if (!queue) {
            post(envelope, stop);
            return;
        }
        std::string name;
        try {
            // `add` returns the file's name. If the write fails, the envelope still goes out once
            // from memory.
            name = queue->add(envelope, time, id);
        } catch (const std::system_error&) {
            note("a report could not be written to the report folder");
            post(envelope, stop);
            return;
        }
        // Claims the file just written; if another process claimed it first, this one sends
        // nothing.
        sendQueued(name, stop);
    }

    void sendEvent(CrashReportEvent event, std::stop_token stop) {
        {
            // The trail is read under the lock because `reportUncaught` may read it from another
            // thread. The ring's breadcrumbs come first, then the event's own.
            std::lock_guard lock(mutex);
            std::vector<CrashReportBreadcrumb> breadcrumbs = trail.snapshot();
            breadcrumbs.insert(breadcrumbs.end(), event.breadcrumbs.begin(), event.breadcrumbs.end());
            event.breadcrumbs = std::move(breadcrumbs);
        }
        // The hook runs outside the lock, so a slow hook does not hold up callers. The queue
        // file's time falls back to now if the hook cleared the timestamp.
        std::optional<CrashReportEvent> passed = passHook(options.beforeSend, std::move(event));
        if (passed) {
            deliver(CrashReportEnvelope::forEvent(*passed, options.environment), passed->timestamp.value_or(Clock::now()),
                    passed->eventID, stop);
        }
    }

    // Each record passes `beforeSendLog` on its own. All survivors share one envelope carrying
    // this run's trace ID and a fresh random ID. If every record is dropped, nothing is written.
    void sendLogs(std::vector<CrashReportLogRecord> records, std::stop_token stop) {
        std::vector<CrashReportLogRecord> passed;
        for (CrashReportLogRecord& record : records) {
            if (auto result = passHook(options.beforeSendLog, std::move(record))) {
                passed.push_back(std::move(*result));
            }
        }
        if (!passed.empty()) {
            deliver(CrashReportEnvelope::forLogs(passed, options.environment, traceID), Clock::now(), randomHex(16), stop);
        }
    }

    // Builds an unhandled fatal event from a marker. The signal's name becomes the type and its
    // description the value. The recorded program counter becomes a one-frame stack when there is
    // one. The tags and images come from what the handler wrote.
    static CrashReportEvent eventFromMarker(const FatalSignalMarker::Marker& marker, std::string eventID) {
        CrashReportException exception;
        exception.type = FatalSignalMarker::signalName(marker.signalNumber);
        exception.value = FatalSignalMarker::signalDescription(marker.signalNumber);
        exception.mechanism = "signalhandler";
        exception.handled = false;
        exception.signalNumber = marker.signalNumber;
        if (marker.instructionAddress) {
            exception.stackTrace = CrashReportStackTrace{{*marker.instructionAddress}};
        }
        CrashReportEvent event;
        event.eventID = std::move(eventID);
        event.timestamp = marker.time;
        event.level = CrashReportLevel::fatal;
        event.exceptions.push_back(std::move(exception));
        event.tags = marker.tags;
        event.images = marker.images;
        return event;
    }

    void sendBacklog(std::stop_token stop) {
        if (!queue) {
            return;
        }
        // Markers are turned into envelopes first, so that the sending loop below picks them up in
        // the same pass.
        for (const std::string& name : queue->names(ReportQueue::markerSuffix)) {
            std::optional<ReportQueue::Claim> claim = queue->claim(name);
            if (!claim) {
                continue;
            }
            const std::optional<FatalSignalMarker::Marker> marker = FatalSignalMarker::parse(claim->content());
            if (!marker) {
                note("an unreadable crash marker was dropped");
                // An unreadable marker is removed, so it is not read again at every start.
                claim->remove();
                continue;
            }
            // The same marker always gives the same event, so a marker read twice is one report.
            const std::string eventID = Digest::sha256Hex(claim->name() + "\n" + claim->content()).substr(0, 32);
            if (auto passed = passHook(options.beforeSend, eventFromMarker(*marker, eventID))) {
                try {
                    // The file takes the crash's own time rather than now. If the write fails, the
                    // marker is kept and read again at the next start.
                    queue->add(CrashReportEnvelope::forEvent(*passed, options.environment), marker->time, eventID);
                } catch (const std::system_error&) {
                    note("a crash report could not be written; its marker stays");
                    continue;
                }
            }
            // Reached when the envelope was written or the hook dropped the event; either way the
            // marker is done.
            claim->remove();
        }
        // Once the service cannot take a report, the rest wait too rather than hold up this run's own.
        for (const std::string& name : queue->names(ReportQueue::envelopeSuffix)) {
            // Delivered, refused and unclaimable files all move on to the next name; only `later`
            // or a stop request ends the loop.
            if (stop.stop_requested() || sendQueued(name, stop) == Delivery::later) {
                return;
            }
        }
    }

    // Handles items in arrival order. When a stop is requested, the rest of the batch is left
    // unhandled and never counted as finished.
    void process(std::deque<Item>& batch, std::stop_token stop) {
        while (!batch.empty() && !stop.stop_requested()) {
            Item item = std::move(batch.front());
            batch.pop_front();
            if (auto* breadcrumb = std::get_if<CrashReportBreadcrumb>(&item)) {
                // Both levels are checked: the outer optional is empty when the hook threw, and
                // the inner one when the hook dropped the breadcrumb.
                if (auto passed = passHook(options.beforeBreadcrumb, std::move(*breadcrumb)); passed && *passed) {
                    std::lock_guard lock(mutex);
                    trail.add(std::move(**passed));
                }
            } else if (auto* event = std::get_if<CrashReportEvent>(&item)) {
                sendEvent(std::move(*event), stop);
            } else if (auto* record = std::get_if<CrashReportLogRecord>(&item)) {
                // Records that arrived together go in one envelope.
                std::vector<CrashReportLogRecord> records{std::move(*record)};
                // Only directly following log records join the run; a breadcrumb or event in
                // between ends it, which keeps the order. Each absorbed record is counted here,
                // and the first one by the `markFinished` below. With [log, log, event], two
                // records go in one envelope, `finished` grows by 2, and the event is handled
                // next.
                while (!batch.empty() && std::holds_alternative<CrashReportLogRecord>(batch.front())) {
                    records.push_back(std::move(std::get<CrashReportLogRecord>(batch.front())));
                    batch.pop_front();
                    markFinished(1);
                }
                sendLogs(std::move(records), stop);
            } else {
                sendBacklog(stop);
            }
            markFinished(1);
        }
    }

    void markFinished(std::uint64_t count) {
        {
            std::lock_guard lock(mutex);
            finished += count;
        }
        // `notify_all`, because several `flush` calls may be waiting at once.
        progress.notify_all();
    }

    void run(std::stop_token stop) {
        for (;;) {
            std::deque<Item> batch;
            {
                std::unique_lock lock(mutex);
                // Wakes for new items or for a stop request; `condition_variable_any` takes the
                // stop token directly.
                wake.wait(lock, stop, [this] { return !items.empty(); });
                if (stop.stop_requested()) {
                    return;
                }
                // The whole deque is taken at once, so `handOver` is not blocked while envelopes
                // are posted.
                batch.swap(items);
            }
            process(batch, stop);
        }
    }

    // On the thread that is ending the process: the event goes to the folder for the next start.
    void reportUncaught(const CrashReportException& caught) {
        // Runs on the terminating thread, so the event is written to the folder for the next start
        // rather than handed to the worker.
        CrashReportEvent event;
        event.eventID = randomHex(16);
        event.timestamp = Clock::now();
        event.level = CrashReportLevel::fatal;
        event.exceptions.push_back(caught);
        // The message is free text: without a hook to clean it, only the type goes.
        if (!options.beforeSend) {
            event.exceptions.back().value.reset();
        }
        // The lock may be held by a thread that will never let go (the one that threw, mid-call):
        // then the event goes without scope and trail.
        std::unique_lock lock(mutex, std::defer_lock);
        // The wait is bounded at 1000 yields, so a lock that is never released cannot stall the
        // exit.
        for (int attempt = 0; attempt < 1000 && !lock.try_lock(); ++attempt) {
            std::this_thread::yield();
        }
        if (lock.owns_lock()) {
            event.tags = scope.tags();
            event.breadcrumbs = trail.snapshot();
            lock.unlock();
        }
        // Images are gathered after the lock is released.
        event.images = CrashReportStack::loadedImages();
        // The handler that calls this is installed only when a queue exists (see
        // `installHandlers`), so `queue` is set here.
        if (auto passed = passHook(options.beforeSend, std::move(event))) {
            queue->add(CrashReportEnvelope::forEvent(*passed, options.environment),
                       passed->timestamp.value_or(Clock::now()), passed->eventID);
        }
    }

    // Both handlers write into the folder, so neither is installed without one. The signal handler
    // gets the folder's descriptor and the image list now, and the tags are copied at once;
    // `configureScope` refreshes them later. The flags record what this client holds, so the
    // destructor puts back only that.
    void installHandlers() {
        if (!queue) {
            return;
        }
        if (options.crashHandler &&
            FatalSignalMarker::install(queue->directoryDescriptor(), CrashReportStack::loadedImages())) {
            std::lock_guard lock(mutex);
            holdsSignalHandlers = true;
            FatalSignalMarker::setTags(scope.tags());
        }
        if (options.uncaughtExceptions &&
            UncaughtExceptionHandler::install([this](const CrashReportException& caught) { reportUncaught(caught); })) {
            std::lock_guard lock(mutex);
            holdsTerminateHandler = true;
        }
    }
};

EnvelopeCrashReportClient& EnvelopeCrashReportClient::shared() {
    // Allocated once and never deleted, so no destructor at exit stops the thread or removes the
    // handlers. Initializing a function-local static is thread-safe.
    static EnvelopeCrashReportClient* const client = new EnvelopeCrashReportClient();
    return *client;
}

EnvelopeCrashReportClient::EnvelopeCrashReportClient() : EnvelopeCrashReportClient(Configuration()) {}

EnvelopeCrashReportClient::EnvelopeCrashReportClient(Configuration configuration)
    : impl_(std::make_shared<Impl>(std::move(configuration))) {}

// Handlers go first, because the uncaught-exception handler calls into `Impl`. Then a stop request
// interrupts the worker's wait or post, and `join` returns before `impl_` is released.
EnvelopeCrashReportClient::~EnvelopeCrashReportClient() {
    bool signals = false;
    bool terminate = false;
    {
        std::lock_guard lock(impl_->mutex);
        signals = impl_->holdsSignalHandlers;
        terminate = impl_->holdsTerminateHandler;
    }
    if (terminate) {
        UncaughtExceptionHandler::uninstall();
    }
    if (signals) {
        FatalSignalMarker::uninstall();
    }
    if (impl_->worker.joinable()) {
        impl_->worker.request_stop();
        impl_->worker.join();
    }
}

// `started` is claimed before any work, so repeated or concurrent calls return at once. Any early
// return after that leaves the client off for the life of the object: a throwing callback, an
// empty DSN, or a DSN that does not parse.
void EnvelopeCrashReportClient::start(const OptionsCallback& configure) {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->started) {
            return;
        }
        impl_->started = true;
    }
    CrashReportOptions options;
    try {
        if (configure) {
            configure(options);
        }
    } catch (...) {
        return;
    }
    const std::string_view key = trimmed(options.dsn);
    if (key.empty()) {
        return;
    }
    std::optional<CrashReportDSN> dsn = CrashReportDSN::parse(key, options.allowLoopbackHTTP);
    if (!dsn) {
        if (options.debug) {
            SystemLog::write(SystemLogType::standard, "crash reports: off, the DSN is not a usable https DSN");
        }
        return;
    }
    std::optional<ReportQueue> queue;
    // A configured folder wins over the default. A folder that fails to open means envelopes are
    // posted from memory only.
    if (const auto directory =
            impl_->configuration.reportsDirectory ? impl_->configuration.reportsDirectory : defaultReportsDirectory()) {
        try {
            queue.emplace(*directory, impl_->configuration.maximumQueuedReports);
        } catch (const std::system_error&) {
            queue.reset();
        }
    }
    {
        // All settings are published in one locked block. The `Backlog` item is queued here, ahead
        // of anything captured after `start`, so it always runs first.
        std::lock_guard lock(impl_->mutex);
        impl_->trail = BreadcrumbRing(options.maxBreadcrumbs);
        impl_->options = std::move(options);
        impl_->dsn = std::move(dsn);
        impl_->queue = std::move(queue);
        impl_->traceID = randomHex(16);
        impl_->enabled = true;
        impl_->items.emplace_back(Backlog{});
        ++impl_->handedOver;
    }
    if (!impl_->queue) {
        impl_->note("the report folder cannot be used; reports are sent from memory only");
    }
    // Handlers are installed before the worker starts. The worker gets a raw pointer, which stays
    // valid until the destructor's `join`.
    impl_->installHandlers();
    impl_->worker = std::jthread([impl = impl_.get()](std::stop_token stop) { impl->run(stop); });
}

bool EnvelopeCrashReportClient::isEnabled() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->enabled;
}

void EnvelopeCrashReportClient::configureScope(const ScopeCallback& configure) {
    if (!configure) {
        return;
    }
    CrashReportScope changes;
    {
        std::lock_guard lock(impl_->mutex);
        // The callback edits an unchanged copy outside the lock, and only the changes are merged
        // afterwards. A throwing callback discards all its changes. This works before `start` too.
        changes = impl_->scope.unchangedCopy();
    }
    try {
        configure(changes);
    } catch (...) {
        return;
    }
    std::lock_guard lock(impl_->mutex);
    impl_->scope.merge(changes);
    if (impl_->holdsSignalHandlers) {
        // Refreshing the signal handler's tags here lets a later crash marker carry them.
        FatalSignalMarker::setTags(impl_->scope.tags());
    }
}

void EnvelopeCrashReportClient::addBreadcrumb(CrashReportBreadcrumb breadcrumb) {
    if (!breadcrumb.timestamp) {
        // Stamped at capture time rather than when the worker gets to it.
        breadcrumb.timestamp = Clock::now();
    }
    impl_->handOver(std::move(breadcrumb));
}

void EnvelopeCrashReportClient::captureEvent(CrashReportEvent event) {
    bool attachStack = false;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->enabled) {
            return;
        }
        attachStack = impl_->options.attachStackTraces;
        for (const auto& [key, value] : impl_->scope.tags()) {
            // `try_emplace` adds only keys the event lacks, so the event's own tags win over the
            // scope's.
            event.tags.try_emplace(key, value);
        }
    }
    if (event.eventID.empty()) {
        event.eventID = randomHex(16);
    }
    if (!event.timestamp) {
        event.timestamp = Clock::now();
    }
    if (attachStack && !event.stackTrace) {
        // Passing 1 leaves out `captureEvent`'s own frame, so the stack starts at the caller.
        event.stackTrace = CrashReportStack::captureCurrentThread(1);
        event.images = CrashReportStack::loadedImages();
    }
    impl_->handOver(std::move(event));
}

void EnvelopeCrashReportClient::log(CrashReportLevel level, std::string body, CrashReportAttributes attributes) {
    CrashReportLogRecord record{level, std::move(body), std::move(attributes), Clock::now()};
    {
        std::lock_guard lock(impl_->mutex);
        // The record is built before this check; a client that is off, or one with structured logs
        // off, drops it here.
        if (!impl_->enabled || !impl_->options.structuredLogs) {
            return;
        }
        for (const auto& [key, value] : impl_->scope.attributes()) {
            // Scope attributes fill only keys the record lacks.
            record.attributes.try_emplace(key, value);
        }
    }
    impl_->handOver(std::move(record));
}

bool EnvelopeCrashReportClient::flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    if (!impl_->enabled) {
        return true;
    }
    // The target is taken under the lock, so items handed over after this point are not waited
    // for. `wait_for` with a predicate returns the predicate's value when time runs out.
    const std::uint64_t target = impl_->handedOver;
    return impl_->progress.wait_for(lock, timeout, [&] { return impl_->finished >= target; });
}

std::optional<std::filesystem::path> EnvelopeCrashReportClient::reportsDirectory() const {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->enabled || !impl_->queue) {
        return std::nullopt;
    }
    return impl_->queue->directory();
}

}  // namespace outlayer
