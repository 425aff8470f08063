#include "sources/Cascade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Cascade = marlox::Cascade;
using Cascade::Error;
using Cascade::ParentMap;

namespace {

const auto everyone = [](const std::string&) { return true; };
const auto nobody = [](const std::string&) { return false; };

TEST(CascadeDepth, UpAndDown) {
    EXPECT_EQ(Cascade::depth("A", {}), 1);
    EXPECT_EQ(Cascade::depth("C", {{"C", "B"}, {"B", "A"}}), 3);
    EXPECT_EQ(Cascade::depth("A", {{"A", "B"}, {"B", "A"}}), 3);
    EXPECT_EQ(Cascade::depth("A", {{"A", "A"}}), 2);
    ParentMap longChain;
    for (int i = 0; i < 30; ++i) longChain["n" + std::to_string(i)] = "n" + std::to_string(i + 1);
    EXPECT_EQ(Cascade::depth("n0", longChain), 13);
    EXPECT_EQ(Cascade::depth("n18", longChain), 13);
    EXPECT_EQ(Cascade::depth("n19", longChain), 12);

    EXPECT_EQ(Cascade::subtreeDepth("A", {}), 1);
    EXPECT_EQ(Cascade::subtreeDepth("A", {{"B", "A"}, {"C", "B"}, {"D", "A"}}), 3);
    EXPECT_EQ(Cascade::subtreeDepth("B", {{"C", "B"}}), 2);
    // A loop breaks the callers' rule; the answer only has to come back.
    (void)Cascade::subtreeDepth("A", {{"A", "B"}, {"B", "A"}});
}

TEST(CascadeValidate, Table) {
    struct Case {
        const char* what;
        std::string secondary, primary;
        ParentMap parent;
        std::function<bool(const std::string&)> eligible;
        std::optional<Error> expected;
    };
    const auto notS3 = [](const std::string& root) { return !root.starts_with("s3://"); };
    const std::vector<Case> cases{
        {"self even when ineligible", "A", "A", {}, nobody, Error::selfReference()},
        {"secondary named first", "A", "B", {}, nobody, Error::ineligible("A")},
        {"ineligible primary", "A", "s3://b", {}, notS3, Error::ineligible("s3://b")},
        {"ineligible secondary", "s3://a", "B", {}, notS3, Error::ineligible("s3://a")},
        {"loop", "A", "B", {{"B", "A"}}, everyone, Error::cycle()},
        {"longer loop", "A", "C", {{"B", "A"}, {"C", "B"}}, everyone, Error::cycle()},
        {"three levels", "C", "B", {{"B", "A"}}, everyone, std::nullopt},
        {"four levels", "D", "C", {{"B", "A"}, {"C", "B"}}, everyone, std::nullopt},
        {"five levels", "E", "D", {{"B", "A"}, {"C", "B"}, {"D", "C"}}, everyone, Error::tooDeep(5)},
        {"subtree counts", "B", "A", {{"C", "B"}}, everyone, std::nullopt},
        {"subtree too deep", "B", "A", {{"C", "B"}, {"D", "C"}, {"E", "D"}}, everyone, Error::tooDeep(5)},
        {"current primary plays no part", "B", "X", {{"B", "A"}}, everyone, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Cascade::validateEdge(c.secondary, c.primary, c.parent, c.eligible), c.expected);
    }
}

TEST(CascadeValidate, Descriptions) {
    EXPECT_EQ(Error::tooDeep(5).description(), "Cascade too deep (5 levels; max 4).");
    EXPECT_EQ(Error::cycle().description(), "That would create a cascade loop.");
    EXPECT_EQ(Error::selfReference().description(), "A destination can't cascade from itself.");
    EXPECT_EQ(Error::ineligible("/Volumes/RAID").description(), "\u2068/Volumes/RAID\u2069 can't join a cascade.");
    EXPECT_EQ(Error::ineligible("\u2068/Volumes/RAID\u2069").description(), "\u2068/Volumes/RAID\u2069 can't join a cascade.");
    EXPECT_EQ(Error::tooDeep(5).depth(), 5);
    EXPECT_EQ(Error::ineligible("p").path(), "p");
    EXPECT_FALSE(Error::cycle().depth());
}

TEST(CascadeTopoOrder, Table) {
    struct Case {
        std::vector<std::string> roots;
        ParentMap parent;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {{"C", "A", "B"}, {{"C", "B"}, {"B", "A"}}, {"A", "B", "C"}},
        {{"B", "C"}, {{"B", "A"}}, {"B", "C"}},
        {{"A", "B"}, {{"A", "B"}, {"B", "A"}}, {"B", "A"}},
        {{"A", "A"}, {}, {"A"}},
        {{}, {}, {}},
        {{"X", "C", "Y", "B"}, {{"C", "B"}}, {"X", "B", "C", "Y"}},
        {{"D", "C", "B", "A"}, {{"D", "C"}, {"C", "B"}, {"B", "A"}}, {"A", "B", "C", "D"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Cascade::topoOrder(c.roots, c.parent), c.expected);
}

}  // namespace
