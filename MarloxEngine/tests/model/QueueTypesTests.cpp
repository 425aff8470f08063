#include "model/QueueTypes.h"

#include <gtest/gtest.h>

#include "ScopedStrings.h"

using marlox::EngineText;
using marlox::QueueStrategy;
using marlox::TransferState;
using marlox::VerificationFailure;
using nlohmann::json;

TEST(TransferState, StoredNamesAndGroups) {
    struct Row {
        TransferState state;
        const char* raw;
        bool active, terminal;
    };
    const Row rows[] = {
        {TransferState::queued, "queued", false, false},   {TransferState::running, "running", true, false},
        {TransferState::verifying, "verifying", true, false}, {TransferState::done, "done", false, true},
        {TransferState::failed, "failed", false, true},    {TransferState::canceled, "canceled", false, true},
    };
    ASSERT_EQ(TransferState::allCases().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(TransferState::allCases()[i], r.state);
        EXPECT_EQ(r.state.rawValue(), r.raw);
        EXPECT_EQ(r.state.isActive(), r.active) << r.raw;
        EXPECT_EQ(r.state.isTerminal(), r.terminal) << r.raw;
        EXPECT_EQ(r.state.toJson(), json(r.raw));
        EXPECT_EQ(TransferState::fromJson(r.state.toJson()), r.state);
    }
    for (const char* bad : {"Done", "cancelled", " done", "RUNNING", ""}) EXPECT_FALSE(TransferState::fromRawValue(bad)) << bad;
    EXPECT_FALSE(TransferState::fromJson(json(3)));
}

TEST(QueueStrategy, StoredNamesAndLabels) {
    marlox::test::ScopedStrings strings(marlox::test::ScopedStrings::Tables{{"en", {}}});
    struct Row {
        QueueStrategy strategy;
        const char *raw, *label;
    };
    const Row rows[] = {
        {QueueStrategy::off, "off", "Off (all parallel)"},
        {QueueStrategy::singleSource, "singleSource", "Single Source"},
        {QueueStrategy::singleDestination, "singleDestination", "Single Destination"},
        {QueueStrategy::singleTransfer, "singleTransfer", "Single Transfer"},
    };
    ASSERT_EQ(QueueStrategy::allCases().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(QueueStrategy::allCases()[i], r.strategy);
        EXPECT_EQ(r.strategy.rawValue(), r.raw);
        EXPECT_EQ(r.strategy.label(), r.label);
        EXPECT_EQ(QueueStrategy::fromJson(json(r.raw)), r.strategy);
    }
    EXPECT_FALSE(QueueStrategy::fromRawValue("singlesource"));
    EXPECT_FALSE(QueueStrategy::fromJson(json("parallel")));
}

TEST(VerificationFailure, PlainMessagesAreVerbatim) {
    const VerificationFailure plain("A/clip.mov", std::string("checksum mismatch %@"));
    EXPECT_TRUE(plain.text.isVerbatim());
    EXPECT_EQ(plain.message(), "checksum mismatch %@");
    const VerificationFailure keyed("A/clip.mov", EngineText("Read back %lld bytes short", {12}));
    EXPECT_EQ(keyed.message(), "Read back 12 bytes short");
    EXPECT_EQ(keyed, VerificationFailure("A/clip.mov", std::string("Read back 12 bytes short")));
    EXPECT_NE(keyed, VerificationFailure("B/clip.mov", std::string("Read back 12 bytes short")));
}
