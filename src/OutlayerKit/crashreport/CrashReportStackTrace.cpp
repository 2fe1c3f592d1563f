/*
 * Captures raw return addresses of the current thread and lists the loaded ELF images those
 * addresses belong to. `loadedImages` walks every loaded object with dl_iterate_phdr. For each
 * object, `addImage` measures the span of its PT_LOAD segments and `buildID` reads the GNU build
 * id from its note segments. `debugID` rearranges that id into GUID form.
 */
#include "OutlayerKit/crashreport/CrashReportStackTrace.h"

#include "OutlayerKit/crypto/Digest.h"

#include <elf.h>
#include <execinfo.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace outlayer {

namespace {

// Note names and descriptors are padded to 4 bytes, so 5 becomes 8 and 4 stays 4.
std::size_t alignedNoteSize(std::size_t size) { return (size + 3) & ~std::size_t(3); }

// The GNU build identifier in a PT_NOTE segment, or nothing.
std::string buildID(const dl_phdr_info& info, const ElfW(Phdr)& header) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(info.dlpi_addr + header.p_vaddr);
    std::size_t left = header.p_memsz;
    while (left >= sizeof(ElfW(Nhdr))) {
        ElfW(Nhdr) note;
        std::memcpy(&note, cursor, sizeof note);
        const std::size_t nameSize = alignedNoteSize(note.n_namesz);
        const std::size_t descriptionSize = alignedNoteSize(note.n_descsz);
        const std::size_t total = sizeof note + nameSize + descriptionSize;
        // A note that would run past the end of the segment ends the search.
        if (total > left) {
            break;
        }
        const unsigned char* name = cursor + sizeof note;
        // An n_namesz of 4 is "GNU" plus its terminating null.
        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
            return hexString(std::span<const unsigned char>(name + nameSize, note.n_descsz));
        }
        cursor += total;
        left -= total;
    }
    return {};
}

int addImage(dl_phdr_info* info, std::size_t, void* context) {
    auto& images = *static_cast<std::vector<CrashReportImage>*>(context);
    // The image spans from the lowest start to the highest end of its loadable segments, measured
    // before the load base is added.
    std::uint64_t low = UINT64_MAX;
    std::uint64_t high = 0;
    std::string codeID;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD) {
            low = std::min<std::uint64_t>(low, header.p_vaddr);
            high = std::max<std::uint64_t>(high, header.p_vaddr + header.p_memsz);
        } else if (header.p_type == PT_NOTE && codeID.empty()) {
            codeID = buildID(*info, header);
        }
    }
    // Objects without a loadable segment are skipped; returning 0 keeps dl_iterate_phdr going.
    if (high <= low) {
        return 0;
    }
    CrashReportImage image;
    // The program itself comes first, without a name.
    std::string_view path = info->dlpi_name ? info->dlpi_name : "";
    if (path.empty() && images.empty()) {
        path = program_invocation_short_name;
    }
    const std::size_t slash = path.rfind('/');
    image.codeFile = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    image.address = info->dlpi_addr + low;
    image.size = high - low;
    image.codeID = std::move(codeID);
    images.push_back(std::move(image));
    return 0;
}

}  // namespace

std::string CrashReportImage::debugID() const {
    if (codeID.size() < 32 ||
        !std::all_of(codeID.begin(), codeID.begin() + 32, [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        })) {
        return {};
    }
    // Example: "00112233445566778899aabbccddeeff" gives "33221100-5544-7766-8899-aabbccddeeff";
    // only the first 16 bytes are ever used.
    const auto byte = [&](std::size_t index) { return codeID.substr(2 * index, 2); };
    // The GUID's first three fields are little-endian.
    return byte(3) + byte(2) + byte(1) + byte(0) + "-" + byte(5) + byte(4) + "-" + byte(7) + byte(6) + "-" + byte(8) +
           byte(9) + "-" + codeID.substr(20, 12);
}

namespace CrashReportStack {

CrashReportStackTrace captureCurrentThread(int skippedFrames) {
    std::array<void*, 128> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    CrashReportStackTrace trace;
    // This function's own frame goes too.
    for (int i = count - 1; i >= std::max(0, skippedFrames) + 1; --i) {
        trace.instructionAddresses.push_back(reinterpret_cast<std::uint64_t>(frames[static_cast<std::size_t>(i)]));
    }
    return trace;
}

std::vector<CrashReportImage> loadedImages() {
    std::vector<CrashReportImage> images;
    ::dl_iterate_phdr(addImage, &images);
    return images;
}

}  // namespace CrashReportStack

}  // namespace outlayer
