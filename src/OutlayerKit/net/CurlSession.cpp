/*
 * Runs HTTP requests on libcurl's multi interface from one worker thread per session. `perform`
 * sets up an easy handle inside a shared `Transfer`, queues it under the session mutex, wakes the
 * worker and blocks on the transfer's condition variable. The worker drains the add and abandon
 * queues each turn, drives the handles, and `finish` records status, certificate result, redirect
 * target and whether a peer was reached before waking the caller. A stop request marks the
 * transfer abandoned and queues its removal. DNS entries and TLS sessions are shared across
 * handles through a curl share guarded by one mutex per data kind. Destroying the session fails
 * the running transfers with `CURLE_ABORTED_BY_CALLBACK`.
 */
#include "OutlayerKit/net/CurlSession.h"

#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/net/URLError.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace outlayer {

namespace {

void initialiseCurlOnce() {
    // The static initialiser runs exactly once even with concurrent first sessions.
    static const bool initialised = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)initialised;
}

// Held by shared_ptr from both `perform` and the worker, so a caller that leaves on cancellation
// cannot free a handle the worker still has in the multi handle.
struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string requestBody;
    std::string responseBody;
    std::size_t maximumBodyBytes = 0;
    // Set by the worker while receiving; read after `done`.
    bool bodyTooLarge = false;
    HTTPHeaders responseHeaders;
    // Guarded by the session's mutex.
    bool done = false;
    bool abandoned = false;
    CURLcode result = CURLE_OK;
    long statusCode = 0;
    long verifyResult = 0;
    bool connected = false;
    std::optional<std::string> redirectURL;
    std::condition_variable finished;

    Transfer() : easy(curl_easy_init()) {}
    // The easy handle is cleaned up before the header list it points to is freed. Freeing a null
    // list does nothing.
    ~Transfer() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headerList);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
};

std::size_t receiveBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    // An answer without a declared length is only seen to be too long here; returning short ends it.
    if (length > transfer->maximumBodyBytes - transfer->responseBody.size()) {
        transfer->bodyTooLarge = true;
        return 0;
    }
    transfer->responseBody.append(data, length);
    return length;
}

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::size_t receiveHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const std::string_view line(data, size * count);
    // Header lines arrive with their CRLF, which `trimmed` removes. The blank line that ends the
    // block has no colon and is skipped.
    if (line.starts_with("HTTP/")) {
        // A new status line (an interim answer came first): only the last answer's fields count.
        transfer->responseHeaders = HTTPHeaders();
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        transfer->responseHeaders.add(trimmed(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1))));
    }
    // Returning anything other than the full length would make libcurl abort the transfer.
    return size * count;
}

URLError::Code certificateFailureCode(long verifyResult) {
    switch (verifyResult) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return URLError::Code::serverCertificateHasBadDate;
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return URLError::Code::serverCertificateNotYetValid;
        default:
            // Self-signed, unknown issuer, wrong host name and every other refusal.
            return URLError::Code::serverCertificateUntrusted;
    }
}

URLError::Code urlErrorCode(CURLcode result, long verifyResult, bool connected) {
    switch (result) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            // After connecting this is the peer's answer that was not HTTP, not our URL.
            return connected ? URLError::Code::badServerResponse : URLError::Code::unsupportedURL;
        case CURLE_FILESIZE_EXCEEDED:
            return URLError::Code::dataLengthExceedsMaximum;
        case CURLE_URL_MALFORMAT:
            return URLError::Code::badURL;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
            return URLError::Code::cannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return URLError::Code::cannotConnectToHost;
        case CURLE_OPERATION_TIMEDOUT:
            return URLError::Code::timedOut;
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return URLError::Code::networkConnectionLost;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
            return URLError::Code::badServerResponse;
        case CURLE_BAD_CONTENT_ENCODING:
            return URLError::Code::cannotDecodeContentData;
        case CURLE_TOO_MANY_REDIRECTS:
            return URLError::Code::httpTooManyRedirects;
        case CURLE_PEER_FAILED_VERIFICATION:
            return certificateFailureCode(verifyResult);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
            return URLError::Code::secureConnectionFailed;
        case CURLE_SSL_CERTPROBLEM:
            return URLError::Code::clientCertificateRejected;
        case CURLE_SSL_CLIENTCERT:
            return URLError::Code::clientCertificateRequired;
        case CURLE_ABORTED_BY_CALLBACK:
            return URLError::Code::cancelled;
        default:
            return URLError::Code::unknown;
    }
}

long wholeSecondsAtLeastOne(std::chrono::milliseconds duration) {
    // Rounds up to whole seconds, at least 1: 1500 ms gives 2, and 0 ms gives 1.
    const auto seconds = (duration.count() + 999) / 1000;
    return static_cast<long>(std::max<std::chrono::milliseconds::rep>(seconds, 1));
}

}  // namespace

struct CurlSession::Impl {
    Configuration configuration;
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    // One mutex per `curl_lock_data` value, so DNS and SSL-session access do not block each other.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;

    std::mutex mutex;
    std::vector<std::shared_ptr<Transfer>> toAdd;
    std::vector<std::shared_ptr<Transfer>> toAbandon;
    bool stopping = false;

    // Only the worker touches these.
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> running;
    std::thread worker;

    static void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* context) {
        static_cast<Impl*>(context)->shareLocks.at(static_cast<std::size_t>(data)).lock();
    }
    static void unlockShare(CURL*, curl_lock_data data, void* context) {
        static_cast<Impl*>(context)->shareLocks.at(static_cast<std::size_t>(data)).unlock();
    }

    // The share is fully set up before the worker starts, and the worker is started last so it
    // sees a complete `Impl`.
    explicit Impl(Configuration config) : configuration(std::move(config)) {
        initialiseCurlOnce();
        multi = curl_multi_init();
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lockShare);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlockShare);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        worker = std::thread([this] { run(); });
    }

    // `stopping` is set under the mutex before the wakeup, so the woken worker's next turn sees
    // it. The worker is joined before the multi and share handles it uses are cleaned up.
    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        curl_multi_wakeup(multi);
        worker.join();
        toAdd.clear();
        toAbandon.clear();
        curl_multi_cleanup(multi);
        curl_share_cleanup(share);
    }

    // Info is read before the handle leaves the multi handle. The redirect string belongs to the
    // handle and is copied. An empty primary IP means no connection was made.
    void finish(const std::shared_ptr<Transfer>& transfer, CURLcode result) {
        long status = 0;
        long verifyResult = 0;
        char* redirect = nullptr;
        char* peerAddress = nullptr;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(transfer->easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        curl_easy_getinfo(transfer->easy, CURLINFO_REDIRECT_URL, &redirect);
        curl_easy_getinfo(transfer->easy, CURLINFO_PRIMARY_IP, &peerAddress);
        curl_multi_remove_handle(multi, transfer->easy);
        {
            std::lock_guard lock(mutex);
            transfer->result = result;
            transfer->statusCode = status;
            transfer->verifyResult = verifyResult;
            // These fields are written under the mutex because the waiting caller's predicate
            // reads `done` under it. The notify comes after unlocking.
            transfer->connected = peerAddress != nullptr && peerAddress[0] != '\0';
            if (redirect != nullptr) {
                transfer->redirectURL = std::string(redirect);
            }
            transfer->done = true;
        }
        transfer->finished.notify_all();
    }

    static constexpr int kIdleWaitMs = 3600 * 1000;

    void run() {
        for (;;) {
            std::vector<std::shared_ptr<Transfer>> adds;
            std::vector<std::shared_ptr<Transfer>> abandons;
            bool stop = false;
            {
                std::lock_guard lock(mutex);
                adds.swap(toAdd);
                abandons.swap(toAbandon);
                stop = stopping;
                // A transfer abandoned before the worker saw it is never added. Its abandon entry
                // then finds nothing in `running` and removes nothing.
                std::erase_if(adds, [](const std::shared_ptr<Transfer>& transfer) { return transfer->abandoned; });
            }
            // Abandons are handled before adds, and only handles still running are removed.
            for (const auto& transfer : abandons) {
                if (running.erase(transfer->easy) > 0) {
                    curl_multi_remove_handle(multi, transfer->easy);
                }
            }
            for (const auto& transfer : adds) {
                curl_easy_setopt(transfer->easy, CURLOPT_SHARE, share);
                curl_multi_add_handle(multi, transfer->easy);
                running.emplace(transfer->easy, transfer);
            }
            // New adds are placed in `running` first, so they are failed too. `finish` removes
            // each handle from the multi handle.
            if (stop) {
                for (auto& [easy, transfer] : running) {
                    finish(transfer, CURLE_ABORTED_BY_CALLBACK);
                }
                running.clear();
                return;
            }

            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                const auto found = running.find(message->easy_handle);
                // A handle abandoned earlier in this turn is no longer in `running` and is
                // skipped.
                if (found == running.end()) {
                    continue;
                }
                const std::shared_ptr<Transfer> transfer = found->second;
                running.erase(found);
                finish(transfer, message->data.result);
            }
            // Every new transfer, abandon and stop wakes the poll, and curl shortens the wait to its own
            // timeouts while transfers run: an idle session sleeps until asked, not once a second.
            curl_multi_poll(multi, nullptr, 0, running.empty() ? kIdleWaitMs : 1000, nullptr);
        }
    }
};

// Created once and kept until exit.
std::shared_ptr<CurlSession> CurlSession::shared() {
    static const std::shared_ptr<CurlSession> session = std::make_shared<CurlSession>();
    return session;
}

CurlSession::CurlSession() : CurlSession(Configuration()) {}

CurlSession::CurlSession(Configuration configuration) : impl_(std::make_unique<Impl>(std::move(configuration))) {}

CurlSession::~CurlSession() = default;

const CurlSession::Configuration& CurlSession::configuration() const noexcept { return impl_->configuration; }

CurlSession::Exchange CurlSession::perform(const HTTPRequest& request, std::chrono::milliseconds budget,
                                           std::stop_token stopToken) {
    // A stop that is already requested throws before any handle is built.
    if (stopToken.stop_requested()) {
        throw CancellationError();
    }
    auto transfer = std::make_shared<Transfer>();
    CURL* easy = transfer->easy;
    if (easy == nullptr) {
        throw URLError(URLError::Code::unknown);
    }

    // The smaller of the two limits serves as the connect timeout and as the low-speed window:
    // under 1 byte/s for that many seconds aborts the transfer.
    const auto idle = std::min(request.timeout, impl_->configuration.requestTimeout);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are not followed. The target comes back as `redirectURL` for the caller to act on.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Required when libcurl runs outside the main thread, since its timeouts must not use signals.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const auto& pem = impl_->configuration.trustedCertificatesPEM) {
        curl_blob blob{const_cast<char*>(pem->data()), pem->size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    // At least 1 ms, because 0 would mean libcurl never times the transfer out.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::chrono::milliseconds::rep>(budget.count(), 1)));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(idle.count()));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, wholeSecondsAtLeastOne(idle));
    transfer->maximumBodyBytes = impl_->configuration.maximumBodyBytes;
    // A declared length above the cap ends the transfer before any of the body is read.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer->maximumBodyBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &receiveBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &receiveHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());

    if (request.body) {
        // The body is copied into the transfer because `CURLOPT_POSTFIELDS` keeps only a pointer,
        // which must outlive the request.
        transfer->requestBody = *request.body;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->requestBody.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->requestBody.data());
        // Any other method with a body keeps the POST body handling but sends its own method name.
        if (request.method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    } else if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        // An explicit zero-length body for a POST without one.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    // Only the caller's fields go out: no "Expect: 100-continue", and no form content type that
    // libcurl would otherwise add to a body.
    curl_slist* list = nullptr;
    const auto append = [&list](const std::string& line) {
        // If appending fails, the list stays as it was and that field is not sent.
        if (curl_slist* grown = curl_slist_append(list, line.c_str())) {
            list = grown;
        }
    };
    append("Expect:");
    if (!request.headers.contains("Content-Type")) {
        append("Content-Type:");
    }
    for (const auto& [name, value] : request.headers.fields()) {
        // "Name;" is libcurl's way of sending a field with an empty value.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    // Owned by the transfer, freed in its destructor after the handle no longer needs it.
    transfer->headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    {
        // Queued under the lock, then woken outside it, so the worker's poll returns and drains
        // the queue.
        std::lock_guard lock(impl_->mutex);
        impl_->toAdd.push_back(transfer);
    }
    curl_multi_wakeup(impl_->multi);

    // The callback runs on the stopping thread, or at once if a stop comes between the first check
    // and here. It is declared after `transfer`, so it is destroyed first and never sees a
    // dangling reference.
    std::stop_callback onStop(stopToken, [this, &transfer] {
        {
            std::lock_guard lock(impl_->mutex);
            // A transfer the worker has already finished is left alone, and its result is
            // returned.
            if (transfer->done) {
                return;
            }
            transfer->abandoned = true;
            impl_->toAbandon.push_back(transfer);
        }
        transfer->finished.notify_all();
        curl_multi_wakeup(impl_->multi);
    });

    std::unique_lock lock(impl_->mutex);
    // Either the worker's `finish` or the stop callback ends the wait.
    transfer->finished.wait(lock, [&] { return transfer->done || transfer->abandoned; });
    if (!transfer->done) {
        throw CancellationError();
    }
    if (transfer->result != CURLE_OK) {
        // A session-shutdown abort without a stop request is mapped to the cancelled code below
        // instead.
        if (transfer->result == CURLE_ABORTED_BY_CALLBACK && stopToken.stop_requested()) {
            throw CancellationError();
        }
        // A body cut short by the cap shows as a libcurl write error, so the flag is checked
        // before mapping the code.
        if (transfer->bodyTooLarge) {
            throw URLError(URLError::Code::dataLengthExceedsMaximum);
        }
        throw URLError(urlErrorCode(transfer->result, transfer->verifyResult, transfer->connected));
    }
    Exchange exchange;
    // Once `done` is set the worker no longer touches the transfer, so its buffers can be moved
    // out.
    exchange.result.body = std::move(transfer->responseBody);
    exchange.result.response.statusCode = static_cast<int>(transfer->statusCode);
    exchange.result.response.headers = std::move(transfer->responseHeaders);
    exchange.redirectURL = transfer->redirectURL;
    return exchange;
}

}  // namespace outlayer
