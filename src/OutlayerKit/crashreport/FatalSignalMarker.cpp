/*
 * Installs handlers for five fatal signals. Each handler writes a small text marker into the
 * report folder, through a directory descriptor and with only async-signal-safe calls, then
 * re-raises the signal with its default action. Everything the handler reads is prepared outside
 * it. The image lines are built at install, and the tags are serialized by `setTags` into one of
 * two fixed buffers, then switched in through an atomic index. `parse` reads a marker back at a
 * later start. A marker consists of a header line, then signal, time, an optional pc line,
 * optional tags, image lines and "end".
 */
#include "OutlayerKit/crashreport/FatalSignalMarker.h"

#include "OutlayerKit/json/JSONParser.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>

namespace outlayer::FatalSignalMarker {

namespace {

// This line versions the format; `parse` rejects any file whose first line differs.
constexpr std::string_view firstLine = "outlayer crash marker 1";
// Must equal the size of `handledSignals`, whose indexes match `previousActions`.
constexpr std::size_t signalCount = 5;
// Serialized tags longer than this are stored as empty (see `setTags`).
constexpr std::size_t tagsRoom = 4096;

struct TagsBuffer {
    std::array<char, tagsRoom> text{};
    std::size_t size = 0;
};

// Everything the handler reads is set up before it is installed or handed over through atomics.
std::mutex installMutex;
// `installed`, `previousActions` and `imagesText` are guarded by `installMutex`.
bool installed = false;
std::array<struct sigaction, signalCount> previousActions{};
// `imagesData` points into this string's buffer; only `install` replaces it.
std::string imagesText;
// -1 means no folder, and `writeMarker` then writes nothing.
std::atomic<int> directory{-1};
std::atomic<const char*> imagesData{nullptr};
std::atomic<std::size_t> imagesSize{0};
std::array<TagsBuffer, 2> tagsBuffers;
// -1 until the first `setTags`; otherwise the index of the buffer the handler reads.
std::atomic<int> activeTags{-1};
// The first signal to set this writes the marker; any other thread that faults meanwhile parks in
// `pause`.
std::atomic<bool> handling{false};
// Set by `skipNextAbort`; a SIGABRT arriving then writes no marker but still ends the process.
std::atomic<bool> abortReported{false};

// The handler may only touch atomics that need no lock.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<std::size_t>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free);

// A static 64 KiB buffer, so setting up the alternate stack needs no allocation.
alignas(16) std::array<char, 64 * 1024> alternateStack;

// Async-signal-safe helpers: no allocation, no locks, no locale.

void writeAll(int fd, const char* data, std::size_t size) {
    // Loops over partial writes and retries EINTR. Any other error ends the write silently, since
    // a handler has nowhere to report it.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void writeText(int fd, std::string_view text) { writeAll(fd, text.data(), text.size()); }

// Digits of `value` in `base`, at least `width` of them, into `out` (room for 24); returns the count.
std::size_t formatNumber(char* out, std::uint64_t value, unsigned base, std::size_t width = 1) {
    // The do-while ensures zero still yields "0". `width` pads with leading zeros: 255 in base 16
    // gives "ff" (count 2), and 5 with width 3 gives "005". A 64-bit value needs at most 20
    // decimal digits, well inside 24.
    static constexpr char digits[] = "0123456789abcdef";
    char reversed[24];
    std::size_t count = 0;
    do {
        reversed[count++] = digits[value % base];
        value /= base;
    } while (value != 0 && count < sizeof reversed);
    while (count < width && count < sizeof reversed) {
        reversed[count++] = '0';
    }
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = reversed[count - 1 - i];
    }
    return count;
}

void writeNumber(int fd, std::uint64_t value, unsigned base = 10) {
    char text[24];
    writeAll(fd, text, formatNumber(text, value, base));
}

// Appends to a fixed buffer, cutting off what does not fit.
struct NameBuilder {
    // Holds 96 bytes including the terminating NUL; `append` always keeps one byte for it, so the
    // text stays a valid C string.
    std::array<char, 96> text{};
    std::size_t size = 0;
    void append(std::string_view part) {
        for (const char c : part) {
            if (size + 1 < text.size()) {
                text[size++] = c;
            }
        }
        text[size] = '\0';
    }
    void appendNumber(std::uint64_t value, std::size_t width = 1) {
        char digits[24];
        append(std::string_view(digits, formatNumber(digits, value, 10, width)));
    }
};

// Reads the program counter from the signal's `ucontext_t` on x86-64 and AArch64. A null context
// or any other architecture gives none.
std::optional<std::uint64_t> instructionAddress(const void* context) {
    if (context == nullptr) {
        return std::nullopt;
    }
    const auto* user = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<std::uint64_t>(user->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uint64_t>(user->uc_mcontext.pc);
#else
    (void)user;
    return std::nullopt;
#endif
}

// Writes a per-process temporary file, then renames it to the final name, so a reader never sees a
// half-written marker. The seconds are hexadecimal padded to 16 digits, so names sort by time as
// text: second 255 in process 42 gives "crash-00000000000000ff-42.marker".
void writeMarker(int signalNumber, const void* context) {
    const int folder = directory.load();
    if (folder < 0) {
        return;
    }
    const auto pid = static_cast<std::uint64_t>(::getpid());
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);

    NameBuilder temporary;
    temporary.append(".crash-");
    temporary.appendNumber(pid);
    temporary.append(".tmp");
    NameBuilder final;
    final.append("crash-");
    final.appendNumber(static_cast<std::uint64_t>(now.tv_sec), 16);
    final.append("-");
    final.appendNumber(pid);
    final.append(".marker");

    // `O_NOFOLLOW` refuses a symbolic link in place of the file, and `O_TRUNC` overwrites a
    // temporary left by an earlier process with the same ID.
    const int fd = ::openat(folder, temporary.text.data(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    writeText(fd, firstLine);
    writeText(fd, "\nsignal ");
    writeNumber(fd, static_cast<std::uint64_t>(signalNumber));
    writeText(fd, "\ntime ");
    writeNumber(fd, static_cast<std::uint64_t>(now.tv_sec));
    writeText(fd, " ");
    writeNumber(fd, static_cast<std::uint64_t>(now.tv_nsec));
    writeText(fd, "\n");
    if (const auto address = instructionAddress(context)) {
        writeText(fd, "pc ");
        writeNumber(fd, *address, 16);
        writeText(fd, "\n");
    }
    // The acquire load pairs with the release store in `setTags`, so the chosen buffer's contents
    // are visible here.
    const int tags = activeTags.load(std::memory_order_acquire);
    if (tags >= 0 && tagsBuffers[static_cast<std::size_t>(tags)].size > 0) {
        writeText(fd, "tags ");
        writeAll(fd, tagsBuffers[static_cast<std::size_t>(tags)].text.data(), tagsBuffers[static_cast<std::size_t>(tags)].size);
        writeText(fd, "\n");
    }
    // Already formatted by `imagesLines` as newline-ended "image" lines.
    writeAll(fd, imagesData.load(), imagesSize.load());
    // `parse` requires the "end" line; the file is then synced and renamed into place.
    writeText(fd, "end\n");
    ::fsync(fd);
    ::close(fd);
    ::renameat(folder, temporary.text.data(), folder, final.text.data());
}

void onFatalSignal(int signalNumber, siginfo_t*, void* context) {
    // `errno` is restored before re-raising, since the calls in between may change it.
    const int savedErrno = errno;
    if (handling.exchange(true)) {
        // Another thread is writing the marker; it ends the process when done.
        for (;;) {
            ::pause();
        }
    }
    // The marker is skipped only for SIGABRT after `skipNextAbort`; every other signal writes one.
    if (!(signalNumber == SIGABRT && abortReported.load())) {
        writeMarker(signalNumber, context);
    }
    // Resets to the default action and re-raises, so the process ends with the original signal;
    // the previous handler is not called.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigemptyset(&standard.sa_mask);
    ::sigaction(signalNumber, &standard, nullptr);
    errno = savedErrno;
    // Delivered with the default action once the handler returns; a fault that was not raised
    // strikes again at the same instruction.
    ::raise(signalNumber);
}

// Each image becomes one line: address and size in hex, the build identifier or "-", then the
// name. Address 0x400000, size 0x1000, no identifier and name "app" give "image 400000 1000 -
// app". Newlines in a name become '?', so each image keeps to one line.
std::string imagesLines(const std::vector<CrashReportImage>& images) {
    std::string text;
    for (const CrashReportImage& image : images) {
        std::string name = image.codeFile;
        std::replace(name.begin(), name.end(), '\n', '?');
        char address[24];
        char size[24];
        text += "image " + std::string(address, formatNumber(address, image.address, 16)) + " " +
                std::string(size, formatNumber(size, image.size, 16)) + " " +
                (image.codeID.empty() ? std::string("-") : image.codeID) + " " + name + "\n";
    }
    return text;
}

// The whole text must be digits in `base`. Empty text, overflow or trailing characters give
// nothing, so "12x" is rejected.
std::optional<std::uint64_t> parseNumber(std::string_view text, int base = 10) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// "WORD REST": the word and the rest after one blank.
std::pair<std::string_view, std::string_view> splitWord(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
        return {line, {}};
    }
    return {line.substr(0, blank), line.substr(blank + 1)};
}

// The name is whatever follows the third blank, so it may contain blanks or be empty. A code ID of
// "-" maps back to an empty identifier.
std::optional<CrashReportImage> parseImage(std::string_view rest) {
    const auto [address, afterAddress] = splitWord(rest);
    const auto [size, afterSize] = splitWord(afterAddress);
    const auto [codeID, name] = splitWord(afterSize);
    const auto addressValue = parseNumber(address, 16);
    const auto sizeValue = parseNumber(size, 16);
    if (!addressValue || !sizeValue || codeID.empty()) {
        return std::nullopt;
    }
    CrashReportImage image;
    image.address = *addressValue;
    image.size = *sizeValue;
    image.codeID = codeID == "-" ? std::string() : std::string(codeID);
    image.codeFile = std::string(name);
    return image;
}

// Keeps only members whose values are strings. Text that is not JSON, or not an object, gives
// nothing, and `parse` then uses an empty map.
std::optional<std::map<std::string, std::string>> parseTags(std::string_view text) {
    try {
        const JSONValue value = parseJSON(text);
        const JSONObject* object = value.objectValue();
        if (!object) {
            return std::nullopt;
        }
        std::map<std::string, std::string> tags;
        for (const JSONMember& member : *object) {
            if (const std::string* tag = member.value.stringValue()) {
                tags[member.key] = *tag;
            }
        }
        return tags;
    } catch (const JSONParseError&) {
        return std::nullopt;
    }
}

}  // namespace

const std::vector<int>& handledSignals() {
    static const std::vector<int> signals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
    return signals;
}

std::string signalName(int signalNumber) {
    switch (signalNumber) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "SIG" + std::to_string(signalNumber);
    }
}

std::string signalDescription(int signalNumber) {
    switch (signalNumber) {
        case SIGSEGV: return "Segmentation fault";
        case SIGBUS: return "Bus error";
        case SIGILL: return "Illegal instruction";
        case SIGFPE: return "Floating-point exception";
        case SIGABRT: return "Aborted";
        default: return "Fatal signal";
    }
}

// Returns false when already installed. The descriptor is stored as given, so the caller keeps it
// open. `handling` and `abortReported` are reset, so a reinstall starts fresh. All state is stored
// before any `sigaction`, so a handler never sees it half set.
bool install(int directoryFD, const std::vector<CrashReportImage>& images) {
    std::lock_guard lock(installMutex);
    if (installed) {
        return false;
    }
    imagesText = imagesLines(images);
    imagesData.store(imagesText.data());
    imagesSize.store(imagesText.size());
    directory.store(directoryFD);
    handling.store(false);
    abortReported.store(false);

    // A stack overflow leaves no stack for the handler: this thread gets one of its own, unless it
    // has one already.
    stack_t current {};
    // `sigaltstack` applies per thread, so only the installing thread gets this stack, and only if
    // it has none yet.
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t alternate {};
        alternate.ss_sp = alternateStack.data();
        alternate.ss_size = alternateStack.size();
        ::sigaltstack(&alternate, nullptr);
    }

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // `SA_ONSTACK` runs the handler on the alternate stack where one is set. `SA_SIGINFO` selects
    // the three-argument handler that receives the context.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < signalCount; ++i) {
        ::sigaction(handledSignals()[i], &action, &previousActions[i]);
    }
    installed = true;
    return true;
}

void uninstall() {
    std::lock_guard lock(installMutex);
    if (!installed) {
        return;
    }
    // The saved actions go back before the state is cleared.
    for (std::size_t i = 0; i < signalCount; ++i) {
        ::sigaction(handledSignals()[i], &previousActions[i], nullptr);
    }
    directory.store(-1);
    imagesSize.store(0);
    imagesData.store(nullptr);
    activeTags.store(-1);
    installed = false;
}

// Serializes outside the lock, then fills the buffer that is not active and publishes it with a
// release store. With active 0 it writes buffer 1; with -1 or 1 it writes buffer 0. Text over 4096
// bytes gets size 0, and the handler then writes no tags line.
void setTags(const std::map<std::string, std::string>& tags) {
    JSONObject object;
    for (const auto& [key, value] : tags) {
        object.set(key, value);
    }
    const std::string text = JSONValue(std::move(object)).serialized();
    std::lock_guard lock(installMutex);
    // Fill the buffer the handler is not reading, then hand it over.
    const int next = activeTags.load() == 0 ? 1 : 0;
    TagsBuffer& buffer = tagsBuffers[static_cast<std::size_t>(next)];
    buffer.size = text.size() <= buffer.text.size() ? text.size() : 0;
    std::memcpy(buffer.text.data(), text.data(), buffer.size);
    activeTags.store(next, std::memory_order_release);
}

void skipNextAbort() { abortReported.store(true); }

// Reads newline-ended lines until "end"; text after it is ignored, while a last line without a
// newline rejects the whole file. Unknown words are skipped. Signal, time and end are required.
// Input like header, "signal 11", "time 5 0", "end" gives SIGSEGV at 5 s.
std::optional<Marker> parse(std::string_view text) {
    Marker marker;
    bool sawSignal = false;
    bool sawTime = false;
    bool sawEnd = false;
    bool first = true;
    while (!text.empty() && !sawEnd) {
        const std::size_t newline = text.find('\n');
        if (newline == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        if (first) {
            if (line != firstLine) {
                return std::nullopt;
            }
            first = false;
            continue;
        }
        const auto [word, rest] = splitWord(line);
        if (word == "signal") {
            const auto number = parseNumber(rest);
            // Signal numbers above 128 are rejected.
            if (!number || *number > 128) {
                return std::nullopt;
            }
            marker.signalNumber = static_cast<int>(*number);
            sawSignal = true;
        } else if (word == "time") {
            const auto [secondsText, nanosecondsText] = splitWord(rest);
            const auto seconds = parseNumber(secondsText);
            const auto nanoseconds = parseNumber(nanosecondsText);
            // Nanoseconds must stay below one second, and seconds at or below 2^40, so the
            // conversion to a `time_point` cannot overflow.
            if (!seconds || !nanoseconds || *nanoseconds >= 1000000000 || *seconds > (1ULL << 40)) {
                return std::nullopt;
            }
            marker.time = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(static_cast<std::int64_t>(*seconds)) +
                    std::chrono::nanoseconds(static_cast<std::int64_t>(*nanoseconds))));
            sawTime = true;
        } else if (word == "pc") {
            // A pc line that does not parse as hex leaves the address empty rather than rejecting
            // the marker.
            marker.instructionAddress = parseNumber(rest, 16);
        } else if (word == "tags") {
            // Tags that do not parse become an empty map rather than rejecting the marker.
            marker.tags = parseTags(rest).value_or(std::map<std::string, std::string>());
        } else if (word == "image") {
            if (auto image = parseImage(rest)) {
                marker.images.push_back(std::move(*image));
            }
        } else if (word == "end") {
            sawEnd = true;
        }
    }
    if (!sawSignal || !sawTime || !sawEnd) {
        return std::nullopt;
    }
    return marker;
}

}  // namespace outlayer::FatalSignalMarker
