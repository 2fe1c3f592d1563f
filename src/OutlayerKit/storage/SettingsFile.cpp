#include "OutlayerKit/storage/SettingsFile.h"

#include "OutlayerKit/storage/FileWriter.h"

#include "OutlayerKit/diagnostics/SystemLog.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/json/JSONWriter.h"
#include "OutlayerKit/storage/AtomicFile.h"
#include "OutlayerKit/storage/InternetDateTime.h"
#include "OutlayerKit/storage/PrivateDirectory.h"
#include "OutlayerKit/storage/UserDirectories.h"
#include "OutlayerKit/text/Base64.h"
#include "OutlayerKit/text/UnicodeText.h"

#include <fcntl.h>
#include <stdio.h>

#include <cmath>
#include <system_error>

namespace outlayer {

namespace {

constexpr std::string_view kText = "text";
constexpr std::string_view kData = "data";
constexpr std::string_view kBool = "bool";
constexpr std::string_view kDate = "date";
constexpr std::string_view kNumber = "number";

// The stored form of a value; nothing when the value cannot be written as JSON that reads back.
std::optional<JSONValue> encode(const SettingsValue& value) {
    struct Encoder {
        std::optional<JSONValue> operator()(const std::string& text) const {
            if (!UnicodeText::isValidUTF8(text)) {
                return std::nullopt;
            }
            return JSONValue(JSONObject{{std::string(kText), text}});
        }
        std::optional<JSONValue> operator()(const SettingsData& data) const {
            return JSONValue(JSONObject{{std::string(kData), Base64::encode(data.bytes)}});
        }
        std::optional<JSONValue> operator()(bool flag) const {
            return JSONValue(JSONObject{{std::string(kBool), flag}});
        }
        std::optional<JSONValue> operator()(SettingsDate date) const {
            return JSONValue(JSONObject{{std::string(kDate), InternetDateTime::formatPrecise(date)}});
        }
        std::optional<JSONValue> operator()(double number) const {
            if (!std::isfinite(number)) {
                return std::nullopt;
            }
            return JSONValue(JSONObject{{std::string(kNumber), number}});
        }
    };
    return std::visit(Encoder{}, value);
}

// The value of a stored entry; nothing for an entry that is not one of the five forms.
std::optional<SettingsValue> decode(const JSONValue& stored) {
    const JSONObject* object = stored.objectValue();
    if (object == nullptr || object->count() != 1) {
        return std::nullopt;
    }
    const JSONMember& member = *object->begin();
    const JSONValue& value = member.value;
    if (member.key == kText) {
        if (const std::string* text = value.stringValue()) {
            return SettingsValue(*text);
        }
    } else if (member.key == kData) {
        if (const std::string* text = value.stringValue()) {
            if (auto bytes = Base64::decode(*text)) {
                return SettingsValue(SettingsData{std::move(*bytes)});
            }
        }
    } else if (member.key == kBool) {
        if (const auto flag = value.boolValue()) {
            return SettingsValue(*flag);
        }
    } else if (member.key == kDate) {
        if (const std::string* text = value.stringValue()) {
            if (const auto date = InternetDateTime::parsePrecise(*text)) {
                return SettingsValue(*date);
            }
        }
    } else if (member.key == kNumber) {
        if (const auto number = value.numberValue()) {
            return SettingsValue(*number);
        }
    }
    return std::nullopt;
}

std::string reasonOf(const std::system_error& error) { return error.code().message(); }

}  // namespace

std::filesystem::path SettingsFile::defaultPath() {
    const auto base = UserDirectories::configHome();
    return base ? *base / "Outlayer" / "settings.json" : std::filesystem::path();
}

SettingsFile::SettingsFile(std::filesystem::path file, std::shared_ptr<FileWriter> writer)
    : file_(std::move(file)), writer_(std::move(writer)) {
    load();
}

SettingsFile::~SettingsFile() {
    // A write still waiting holds this object: the newest settings reach the disk first.
    if (writer_) {
        writer_->finish(file_);
    }
}

void SettingsFile::load() {
    if (file_.empty()) {
        return;
    }
    AtomicFile::removeStaleTemporaries(file_);
    std::optional<std::string> content;
    try {
        content = AtomicFile::read(file_);
    } catch (const std::system_error& error) {
        moveAside(reasonOf(error));
        return;
    }
    if (!content) {
        return;
    }
    try {
        JSONValue parsed = parseJSON(*content);
        if (JSONObject* object = parsed.objectValue()) {
            entries_ = std::move(*object);
            return;
        }
        moveAside("not a JSON object");
    } catch (const JSONParseError& error) {
        moveAside(error.message());
    }
}

void SettingsFile::moveAside(const std::string& reason) {
    std::string stamp = InternetDateTime::format(std::chrono::system_clock::now());
    std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
    const std::string name = file_.filename().string();
    std::string asideName = name + ".unreadable-" + stamp;
    int error = 0;
    for (int attempt = 1; attempt < 100; ++attempt) {
        const std::filesystem::path aside = file_.parent_path() / asideName;
        // Never over an earlier file moved aside.
        if (::renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            SystemLog::write(SystemLogType::error, "settings file " + name + " could not be read (" + reason +
                                                       "); moved aside as " + asideName + ", using defaults");
            return;
        }
        error = errno;
        if (error != EEXIST) {
            break;
        }
        asideName = name + ".unreadable-" + stamp + "-" + std::to_string(attempt + 1);
    }
    SystemLog::write(SystemLogType::error, "settings file " + name + " could not be read (" + reason +
                                               ") nor moved aside (" + std::generic_category().message(error) +
                                               "), using defaults");
}

std::optional<SettingsValue> SettingsFile::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const JSONValue* stored = entries_.get(key);
    return stored ? decode(*stored) : std::nullopt;
}

void SettingsFile::set(std::string_view key, std::optional<SettingsValue> value) {
    std::optional<JSONValue> stored;
    if (value) {
        stored = encode(*value);
        if (!stored || !UnicodeText::isValidUTF8(key)) {
            SystemLog::write(SystemLogType::error, "settings: a value that cannot be stored was not saved under " +
                                                       (UnicodeText::isValidUTF8(key) ? std::string(key) : "a key"));
            return;
        }
    }
    std::string text;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (stored) {
            entries_.set(key, std::move(*stored));
        } else {
            entries_.remove(key);
        }
        serializeJSON(JSONValue(entries_), text);
        text.push_back('\n');
        generation = ++generation_;
        if (writer_) {
            // Handed over under the lock: the writer keeps only the last write submitted for the file,
            // so submissions must come in the order of the states they carry.
            writer_->submit(file_, [this, text = std::move(text), generation] { save(text, generation); });
            return;
        }
    }
    save(text, generation);
}

void SettingsFile::save(const std::string& text, std::uint64_t generation) {
    std::lock_guard lock(saveMutex_);
    if (generation <= savedGeneration_) {
        return;  // a newer state is on disk already
    }
    if (file_.empty()) {
        SystemLog::write(SystemLogType::error, "settings not saved: the user has no home folder");
        return;
    }
    try {
        PrivateDirectory::create(file_.parent_path());
        AtomicFile::write(file_, text);
        savedGeneration_ = generation;
    } catch (const std::system_error& error) {
        SystemLog::write(SystemLogType::error,
                         "settings could not be saved to " + file_.filename().string() + " (" + reasonOf(error) + ")");
    }
}

}  // namespace outlayer
