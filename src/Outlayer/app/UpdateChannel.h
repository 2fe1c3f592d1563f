#pragma once

namespace outlayer {

// How the rest of the application sees software updates: whether they are checked automatically,
// whether a check can start now, start one, and whether this build has updates at all. Used on the
// GUI thread only.
class UpdateChannel {
public:
    virtual ~UpdateChannel() = default;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    // False while a check runs.
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;
    // The settings window shows its Updates section only when true.
    virtual bool isAvailable() const = 0;
};

// The channel of every Linux build: the distribution's package manager updates the application, so
// nothing is ever checked here. The automatic-check flag is only stored.
class NoUpdateChannel final : public UpdateChannel {
public:
    explicit NoUpdateChannel(bool automaticallyChecks = false) : automaticallyChecks_(automaticallyChecks) {}

    bool automaticallyChecksForUpdates() const override { return automaticallyChecks_; }
    void setAutomaticallyChecksForUpdates(bool enabled) override { automaticallyChecks_ = enabled; }
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override {}
    bool isAvailable() const override { return false; }

private:
    bool automaticallyChecks_;
};

}  // namespace outlayer
