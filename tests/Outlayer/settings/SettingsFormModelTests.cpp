/*
 * Tests the settings form model against FakeSettingsOperations and a ManualExecutor, so each test
 * decides when a committed check begins and when each awaited call answers. It covers the base URL
 * text and its check, which probes and then saves, with a later commit or an apply stopping an
 * earlier check. It also covers the Account line that combines the base URL and key statuses,
 * saving and cancelling the API key and vault password, armed removal and its dialog, and what
 * survives window closes. Tests that need a clean model per case build their own SettingsFixture.
 */
#include "SettingsFixture.h"

#include "Outlayer/settings/SettingsFormModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace outlayer {
namespace {

using testing::Sentence;
using testing::SettingsFixture;
using Secret = SettingsFormModel::Secret;
// The failure the vault field is expected to show when a save is attempted while the base URL
// stands refused.
const std::string fixFirst(SettingsFormModel::fixBaseURLFirst);

class SettingsFormModelTest : public ::testing::Test, protected SettingsFixture {
protected:
    // Bases are built before members, so appState, store and executor exist before the model takes
    // them. The fixture's destructor answers waiting calls only after the model is gone.
    SettingsFormModel model{appState, store, executor};

    // Calls the setter and then baseURLTextChanged, the pair these tests treat as a user edit; the
    // line-break and status checks rely on both.
    void typeBaseURL(const std::string& text) {
        model.setBaseURLText(text);
        model.baseURLTextChanged();
    }
    // commitBaseURL only posts the check to the executor, and runAll starts it, so the probe is
    // recorded once this returns.
    void commitAndStart() {
        model.commitBaseURL();
        executor.runAll();
    }
};

TEST_F(SettingsFormModelTest, StartsFromTheStoredBaseURLWithNothingTypedAndEverythingIdle) {
    EXPECT_EQ(model.baseURLText(), testing::storedBaseURL);
    EXPECT_EQ(model.apiKeyText(), "");
    EXPECT_EQ(model.vaultPasswordText(), "");
    for (const FieldStatus& status : {model.baseURLStatus(), model.apiKeyStatus(), model.vaultStatus()}) {
        EXPECT_EQ(status, FieldStatus::idle());
    }
    // The empty removal is neither armed nor asking.
    EXPECT_EQ(model.apiKeyRemoval(), PendingSecretRemoval{});
    EXPECT_FALSE(model.hasBaseURLTask());
}

TEST_F(SettingsFormModelTest, WritingATextItAlreadyHoldsNotifiesNobodyButOtherWritesDo) {
    int notifications = 0;
    QObject::connect(&model, &SettingsFormModel::changed, [&notifications] { ++notifications; });
    // Writing back the stored URL and the empty key, values already held, emits nothing. Setting
    // "k" and resetting a removal each emit once, which makes 2.
    model.setBaseURLText(testing::storedBaseURL);
    model.setAPIKeyText("");
    EXPECT_EQ(notifications, 0);
    model.setAPIKeyText("k");
    model.resetRemoval(Secret::apiKey);  // unchanged value, still a write
    EXPECT_EQ(notifications, 2);
}

TEST_F(SettingsFormModelTest, PastedBaseURLLosesLineBreaksAtItsEndsButKeepsSpaces) {
    struct Case {
        std::string pasted;
        std::string kept;
    };
    // Only line breaks at either end are removed: the trailing space and tab stay, the Unicode
    // line and paragraph separators count as breaks, and a text of breaks alone becomes empty.
    for (const Case& c : std::vector<Case>{{"https://x.test\r\n", "https://x.test"},
                                           {"\nhttps://x.test ", "https://x.test "},
                                           {"\u2028https://x.test\t\u2029", "https://x.test\t"},
                                           {"\r\n\r\n", ""}}) {
        typeBaseURL(c.pasted);
        EXPECT_EQ(model.baseURLText(), c.kept) << c.pasted;
        EXPECT_EQ(model.baseURLStatus(), FieldStatus::idle());
    }
}

TEST_F(SettingsFormModelTest, ACheckProbesThenSavesTheTextItStartedWithAndEndsInSuccess) {
    typeBaseURL("https://one.test");
    commitAndStart();
    EXPECT_EQ(model.baseURLStatus(), FieldStatus::verifying());
    ASSERT_EQ(appState.probes.size(), 1u);
    EXPECT_EQ(appState.probes[0]->argument(), "https://one.test");

    EXPECT_TRUE(appState.probes[0]->isWaiting());
    // An edit during the check resets the shown status to idle, yet the running check still goes
    // on with the text it began with.
    typeBaseURL("https://typed-meanwhile.test");
    EXPECT_EQ(model.baseURLStatus(), FieldStatus::idle());  // the edit shows at once, the check goes on
    // An empty answer is an accepted probe, and it moves the check on to saving the text it
    // started with.
    appState.probes[0]->answer(std::nullopt);
    ASSERT_EQ(appState.baseURLSaves.size(), 1u);
    EXPECT_EQ(appState.baseURLSaves[0]->argument(), "https://one.test");
    appState.baseURLSaves[0]->answer(true);
    EXPECT_EQ(model.baseURLStatus(), FieldStatus::success());
    EXPECT_TRUE(model.hasBaseURLTask());  // kept until the next commit or apply
}

TEST_F(SettingsFormModelTest, ACheckBeginsOnlyWhenTheExecutorRunsIt) {
    model.commitBaseURL();
    EXPECT_TRUE(appState.probes.empty());
    EXPECT_EQ(model.baseURLStatus(), FieldStatus::idle());
    executor.runAll();
    EXPECT_EQ(appState.probes.size(), 1u);
}

TEST_F(SettingsFormModelTest, ARefusedProbeShowsItsSentenceAndSavesNothing) {
    commitAndStart();
    // A sentence answer is a refusal: it becomes the failure message, and the check stops before
    // any save.
    appState.probes[0]->answer("Couldn't reach that server.");
    EXPECT_EQ(model.baseURLStatus(), FieldStatus::failure("Couldn't reach that server."));
    EXPECT_TRUE(appState.baseURLSaves.empty());
}

TEST_F(SettingsFormModelTest, ASecondCommitSilencesTheFirstCheckWhenItsAnswersComeLate) {
    commitAndStart();
    commitAndStart();
    ASSERT_EQ(appState.probes.size(), 2u);
    // The second commit requests a stop on the first check's token and hands the second check a
    // fresh token.
    EXPECT_TRUE(appState.probes[0]->stopToken().stop_requested());
    EXPECT_FALSE(appState.probes[1]->stopToken().stop_requested());

    appState.probes[1]->answer("Second answer.");
    appState.probes[0]->answer(std::nullopt);  // late: writes nothing and saves nothing
    EXPECT_EQ(model.baseURLStatus(), FieldStatus::failure("Second answer."));
    EXPECT_TRUE(appState.baseURLSaves.empty());
}

TEST_F(SettingsFormModelTest, ASaveAlreadyUnderWayCompletesButACancelledCheckWritesNoSuccess) {
    commitAndStart();
    appState.probes[0]->answer(std::nullopt);
    ASSERT_EQ(appState.baseURLSaves.size(), 1u);
    // applyPendingBaseURL drops the check while its save waits. The save still finishes, but the
    // status stays idle instead of becoming success.
    ASSERT_TRUE(model.applyPendingBaseURL());
    EXPECT_FALSE(model.hasBaseURLTask());
    appState.baseURLSaves[0]->answer(true);
    EXPECT_EQ(model.baseURLStatus(), FieldStatus::idle());
}

TEST_F(SettingsFormModelTest, TwoCommitsBeforeTheExecutorRunsStartOnlyTheSecondCheck) {
    model.commitBaseURL();
    model.commitBaseURL();
    executor.runAll();
    // Both commits are posted before either runs, and only one probe is recorded.
    EXPECT_EQ(appState.probes.size(), 1u);
}

TEST_F(SettingsFormModelTest, AccountLineShowsBaseURLFailureFirstThenAnyKeyStatusThenTheBaseURLStatus) {
    // baseURLStatus, apiKeyStatus → the Account line.
    struct Case {
        std::optional<std::string> probeAnswer;  // none: the check succeeds
        std::optional<std::string> keyAnswer;    // none: the key save succeeds
        FieldStatus expected;
    };
    const std::vector<Case> cases = {
        {"Bad URL.", std::nullopt, FieldStatus::failure("Bad URL.")},
        {std::nullopt, "Bad key.", FieldStatus::failure("Bad key.")},
        {std::nullopt, std::nullopt, FieldStatus::success()},
    };
    // Each case builds its own fixture and model, so its probe and save are always at index 0.
    for (const Case& c : cases) {
        SettingsFixture fixture;
        SettingsFormModel fresh{fixture.appState, fixture.store, fixture.executor};
        // A set answer makes the key save finish inside verifyAndSaveAPIKey; with no answer the
        // save is recorded and left waiting.
        fixture.appState.saveAPIKeyAtOnce = c.keyAnswer;
        fresh.setAPIKeyText("key");
        fresh.verifyAndSaveAPIKey();
        fresh.commitBaseURL();
        fixture.executor.runAll();
        fixture.appState.probes[0]->answer(c.probeAnswer);
        // A save exists only when the probe was accepted, so the refused-URL case skips this.
        if (!fixture.appState.baseURLSaves.empty()) {
            fixture.appState.baseURLSaves[0]->answer(true);
        }
        // The three cases fix the order: a base URL failure first, then a key failure, otherwise
        // success.
        EXPECT_EQ(fresh.accountStatus(), c.expected);
    }
    // Nothing happened to the key: the base URL's own status shows, even a success.
    commitAndStart();
    appState.probes[0]->answer(std::nullopt);
    appState.baseURLSaves[0]->answer(true);
    EXPECT_EQ(model.accountStatus(), FieldStatus::success());
}

TEST_F(SettingsFormModelTest, VerifyAndSaveAppliesTheBaseURLFirstAndStopsWhenItIsRefused) {
    // Refuses any text starting with "ftp:" with a sentence; any other text applies with no
    // sentence.
    appState.applyBaseURLRule = [](const std::string& text) -> Sentence {
        if (text.starts_with("ftp:")) {
            return "Use an https address.";
        }
        return std::nullopt;
    };
    commitAndStart();  // a running check is cancelled by the apply
    typeBaseURL("ftp://x.test");
    model.setAPIKeyText("key");
    model.verifyAndSaveAPIKey();
    // Applying the ftp address stops the running check, and the refusal ends the key save before
    // it is recorded, so the key stays idle while the sentence goes to the Account line.
    EXPECT_TRUE(appState.probes[0]->stopToken().stop_requested());
    EXPECT_EQ(appState.appliedBaseURLs, std::vector<std::string>{"ftp://x.test"});
    EXPECT_TRUE(appState.apiKeySaves.empty());
    EXPECT_EQ(model.apiKeyStatus(), FieldStatus::idle());
    EXPECT_EQ(model.accountStatus(), FieldStatus::failure("Use an https address."));

    // The vault says so in its own words, and the next base URL edit clears only that sentence.
    model.setVaultPasswordText("pw");
    // The vault save is refused before reaching the operations, using the fix-first sentence
    // instead of the URL's own words.
    model.saveVaultPassword();
    EXPECT_EQ(model.vaultStatus(), FieldStatus::failure(fixFirst));
    EXPECT_TRUE(appState.vaultPasswordSaves.empty());
    // A base URL edit clears the fix-first vault failure and the Account failure together.
    typeBaseURL("https://x.test");
    EXPECT_EQ(model.vaultStatus(), FieldStatus::idle());
    EXPECT_EQ(model.accountStatus(), FieldStatus::idle());
}

TEST_F(SettingsFormModelTest, ABaseURLEditLeavesAnyOtherVaultFailure) {
    // The vault's own failure, unlike the fix-first one, must survive a base URL edit.
    appState.saveVaultPasswordAtOnce = Sentence("Invalid vault password.");
    model.setVaultPasswordText("pw");
    model.saveVaultPassword();
    typeBaseURL("https://y.test");
    EXPECT_EQ(model.vaultStatus(), FieldStatus::failure("Invalid vault password."));
}

TEST_F(SettingsFormModelTest, SecretSavesEndInSuccessOrKeepTheTextAndRemovalOnFailure) {
    for (const Secret secret : {Secret::apiKey, Secret::vaultPassword}) {
        SettingsFixture fixture;
        SettingsFormModel fresh{fixture.appState, fixture.store, fixture.executor};
        auto save = [&] { return secret == Secret::apiKey ? fresh.verifyAndSaveAPIKey() : fresh.saveVaultPassword(); };
        auto& calls = secret == Secret::apiKey ? fixture.appState.apiKeySaves : fixture.appState.vaultPasswordSaves;

        fresh.setSecretText(secret, "first");
        // Removal is armed before the save, so the test can check that a failed save leaves it
        // armed and a successful one clears it.
        fresh.armRemoval(secret);
        save();
        EXPECT_EQ(fresh.secretStatus(secret), FieldStatus::verifying());
        EXPECT_EQ(calls.back()->argument(), "first");
        // Typing during verifying must not change the status, and the later failure must keep this
        // newer text.
        fresh.setSecretText(secret, "first!");  // typing does not change the status
        EXPECT_EQ(fresh.secretStatus(secret), FieldStatus::verifying());
        calls.back()->answer("Nope.");
        EXPECT_EQ(fresh.secretStatus(secret), FieldStatus::failure("Nope."));
        EXPECT_EQ(fresh.secretText(secret), "first!");
        EXPECT_TRUE(fresh.removal(secret).armed);

        save();
        // A successful save clears the typed text and resets the removal.
        calls.back()->answer(std::nullopt);
        EXPECT_EQ(fresh.secretStatus(secret), FieldStatus::success());
        EXPECT_EQ(fresh.secretText(secret), "");
        EXPECT_EQ(fresh.removal(secret), PendingSecretRemoval{});
    }
}

TEST_F(SettingsFormModelTest, CancelEditIsRefusedWhileVerifyingAndOtherwiseDropsTextRemovalAndFailure) {
    struct Case {
        std::optional<Sentence> answer;  // none: the save is still verifying
        bool accepted;
        FieldStatus after;
    };
    // Cancelling is refused while verifying. After a failure it returns to idle, and after a
    // success (an empty answer) the success stays; an accepted cancel also drops text and removal.
    const std::vector<Case> cases = {
        {std::nullopt, false, FieldStatus::verifying()},
        {Sentence("Nope."), true, FieldStatus::idle()},
        {Sentence(), true, FieldStatus::success()},
    };
    for (const Secret secret : {Secret::apiKey, Secret::vaultPassword}) {
        for (const Case& c : cases) {
            SettingsFixture fixture;
            SettingsFormModel fresh{fixture.appState, fixture.store, fixture.executor};
            auto& calls = secret == Secret::apiKey ? fixture.appState.apiKeySaves : fixture.appState.vaultPasswordSaves;
            fresh.setSecretText(secret, "typed");
            secret == Secret::apiKey ? fresh.verifyAndSaveAPIKey() : fresh.saveVaultPassword();
            if (c.answer) {
                calls.back()->answer(*c.answer);
            }
            fresh.setSecretText(secret, "typed again");
            fresh.armRemoval(secret);
            const bool accepted = secret == Secret::apiKey ? fresh.cancelAPIKeyEdit() : fresh.cancelVaultPasswordEdit();
            EXPECT_EQ(accepted, c.accepted);
            EXPECT_EQ(fresh.secretStatus(secret), c.after);
            EXPECT_EQ(fresh.secretText(secret), c.accepted ? "" : "typed again");
            EXPECT_EQ(fresh.removal(secret).armed, !c.accepted);
        }
    }
}

TEST_F(SettingsFormModelTest, LeavingTheFieldAsksOnlyForAnArmedRemovalWithNothingTyped) {
    struct Case {
        bool armed;
        std::string typed;
        bool asks;
    };
    for (const Case& c : std::vector<Case>{{true, "", true}, {true, "new", false}, {false, "", false}}) {
        for (const Secret secret : {Secret::apiKey, Secret::vaultPassword}) {
            model.resetRemoval(secret);
            if (c.armed) {
                model.armRemoval(secret);
            }
            model.setSecretText(secret, c.typed);
            secret == Secret::apiKey ? model.apiKeyEditingEnded() : model.vaultPasswordEditingEnded();
            // The model asks only when removal is armed and nothing is typed; typed text means
            // ending the edit keeps the armed flag but does not ask.
            EXPECT_EQ(model.removal(secret), (PendingSecretRemoval{c.armed, c.asks}));
        }
    }
}

TEST_F(SettingsFormModelTest, DismissingTheDialogDisarmsButPresentingItKeepsArmed) {
    model.armRemoval(Secret::apiKey);
    model.setRemovalAsking(Secret::apiKey, true);
    EXPECT_EQ(model.apiKeyRemoval(), (PendingSecretRemoval{true, true}));
    // Dismissing the dialog (asking set to false) clears the armed flag too, not just the asking
    // one.
    model.setRemovalAsking(Secret::apiKey, false);
    EXPECT_EQ(model.apiKeyRemoval(), PendingSecretRemoval{});
}

TEST_F(SettingsFormModelTest, ConfirmedKeyRemovalClosesTheDialogFirstAndKeepsTheTypedText) {
    model.setAPIKeyText("typed");
    model.armRemoval(Secret::apiKey);
    model.apiKeyEditingEnded();
    model.setAPIKeyText("typed");
    // The text is typed again after editing ended, and removal then runs while "typed" is still in
    // the field, which the failure must leave in place.
    model.confirmAPIKeyRemoval();
    EXPECT_EQ(model.apiKeyRemoval(), PendingSecretRemoval{});  // gone while the removal runs
    ASSERT_EQ(appState.apiKeyClears.size(), 1u);
    appState.apiKeyClears[0]->answer("Couldn't remove the spend figures.");
    EXPECT_EQ(model.apiKeyStatus(), FieldStatus::failure("Couldn't remove the spend figures."));
    EXPECT_EQ(model.apiKeyText(), "typed");

    // A second confirmation starts a second clear, and its empty answer returns the key status to
    // idle.
    model.confirmAPIKeyRemoval();
    appState.apiKeyClears[1]->answer(std::nullopt);
    EXPECT_EQ(model.apiKeyStatus(), FieldStatus::idle());
}

TEST_F(SettingsFormModelTest, ConfirmedVaultPasswordRemovalAnswersAtOnce) {
    model.armRemoval(Secret::vaultPassword);
    // The vault clear answers at once, so its sentence shows as soon as confirmation returns.
    appState.clearVaultPasswordAnswer = "The keyring refused.";
    model.confirmVaultPasswordRemoval();
    EXPECT_EQ(appState.vaultPasswordClears, 1);
    EXPECT_EQ(model.vaultPasswordRemoval(), PendingSecretRemoval{});
    EXPECT_EQ(model.vaultStatus(), FieldStatus::failure("The keyring refused."));
    // Resetting the answer makes the next clear succeed, which leaves the vault status idle.
    appState.clearVaultPasswordAnswer.reset();
    model.confirmVaultPasswordRemoval();
    EXPECT_EQ(model.vaultStatus(), FieldStatus::idle());
}

TEST_F(SettingsFormModelTest, AnyWindowClosingResetsBothRemovalsAndNothingElse) {
    model.armRemoval(Secret::apiKey);
    model.setRemovalAsking(Secret::apiKey, true);
    model.armRemoval(Secret::vaultPassword);
    model.setAPIKeyText("typed");
    // Any window closing resets both removals but keeps typed text.
    model.windowWillClose();
    EXPECT_EQ(model.apiKeyRemoval(), PendingSecretRemoval{});
    EXPECT_EQ(model.vaultPasswordRemoval(), PendingSecretRemoval{});
    EXPECT_EQ(model.apiKeyText(), "typed");
}

TEST_F(SettingsFormModelTest, ClosingTheSettingsWindowDropsUnsavedSecretsOnceTheirSavesEnd) {
    model.setAPIKeyText("unsaved key");
    model.setVaultPasswordText("password being saved");
    model.saveVaultPassword();
    // The unsaved key goes at once, while the password under save is kept until its save answers.
    model.settingsWindowClosed();
    EXPECT_EQ(model.apiKeyText(), "");
    // The save keeps what it was given; the field waits for its answer.
    EXPECT_EQ(model.vaultPasswordText(), "password being saved");
    // When the answer arrives after the close, the pending drop happens then, and the failure
    // message still shows.
    appState.vaultPasswordSaves[0]->answer("Invalid vault password.");
    EXPECT_EQ(model.vaultPasswordText(), "");
    EXPECT_EQ(model.vaultStatus(), FieldStatus::failure("Invalid vault password."));

    // Later saves are not affected by a close long past.
    model.setVaultPasswordText("again");
    model.saveVaultPassword();
    // A failure with no close pending keeps the typed "again".
    appState.vaultPasswordSaves[1]->answer("Invalid vault password.");
    EXPECT_EQ(model.vaultPasswordText(), "again");
}

TEST_F(SettingsFormModelTest, StatusesAndTheBaseURLTextSurviveTheWindowClosing) {
    typeBaseURL("https://kept.test");
    appState.saveAPIKeyAtOnce = Sentence("Bad key.");
    model.setAPIKeyText("k");
    model.verifyAndSaveAPIKey();
    // Both close notices together keep the base URL text and the key failure.
    model.windowWillClose();
    model.settingsWindowClosed();
    EXPECT_EQ(model.baseURLText(), "https://kept.test");
    EXPECT_EQ(model.apiKeyStatus(), FieldStatus::failure("Bad key."));
}

}  // namespace
}  // namespace outlayer
