#include "naming/CardNameDrafts.h"

#include <gtest/gtest.h>

namespace Drafts = marlox::CardNameDrafts;
using Map = Drafts::Map;

TEST(CardNameDrafts, Reconcile) {
    struct Case {
        const char* title;
        Map drafts, typedFor, current;
        Map keptDrafts, keptTypedFor;
    };
    const Case cases[] = {
        {"empty drafts", {}, {}, {{"/media/A", "card-1"}}, {}, {}},
        {"same card still there", {{"/media/A", "A001"}}, {{"/media/A", "card-1"}}, {{"/media/A", "card-1"}},
         {{"/media/A", "A001"}}, {{"/media/A", "card-1"}}},
        {"source gone", {{"/media/A", "A001"}}, {{"/media/A", "card-1"}}, {{"/media/B", "card-2"}}, {}, {}},
        {"another card at the same path", {{"/media/A", "A001"}}, {{"/media/A", "card-1"}},
         {{"/media/A", "card-9"}}, {}, {}},
        {"draft of unknown origin", {{"/media/A", "A001"}}, {}, {{"/media/A", "card-1"}}, {}, {}},
        {"mixed: one kept, others dropped, new sources not added",
         {{"/media/A", "A001"}, {"/media/B", "B001"}, {"/media/C", "C001"}, {"/media/D", ""}},
         {{"/media/A", "card-1"}, {"/media/B", "card-2"}, {"/media/D", "card-4"}, {"/media/Z", "card-26"}},
         {{"/media/A", "card-1"}, {"/media/B", "card-X"}, {"/media/C", "card-3"}, {"/media/D", "card-4"},
          {"/media/E", "card-5"}},
         {{"/media/A", "A001"}, {"/media/D", ""}}, {{"/media/A", "card-1"}, {"/media/D", "card-4"}}},
        {"identifying values compared exactly", {{"/media/A", "A001"}}, {{"/media/A", "Card-1"}},
         {{"/media/A", "card-1"}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto got = Drafts::reconcile(c.drafts, c.typedFor, c.current);
        EXPECT_EQ(got.drafts, c.keptDrafts);
        EXPECT_EQ(got.typedFor, c.keptTypedFor);
    }
}

TEST(CardNameDrafts, ForCurrentSources) {
    const Map drafts = {{"/media/A", "A001"}, {"/media/B", "B001"}, {"/media/C", "C001"}};
    struct Case {
        const char* title;
        std::vector<std::string> paths;
        Map expected;
    };
    const Case cases[] = {
        {"no paths", {}, {}},
        {"path without a draft adds nothing", {"/media/X"}, {}},
        {"order does not matter", {"/media/C", "/media/A"}, {{"/media/A", "A001"}, {"/media/C", "C001"}}},
        {"exact text only", {"/media/a", "/media/A/", "/media/B"}, {{"/media/B", "B001"}}},
        {"repeated path", {"/media/B", "/media/B"}, {{"/media/B", "B001"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(Drafts::forCurrentSources(drafts, c.paths), c.expected);
    }
    EXPECT_EQ(Drafts::forCurrentSources({}, {"/media/A"}), Map{});
}
