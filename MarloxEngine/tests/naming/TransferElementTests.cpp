#include "naming/TransferElement.h"

#include <gtest/gtest.h>

#include "ScopedTimeZone.h"

using marlox::Moment;
using marlox::TransferElement;
using Kind = marlox::TransferElement::Kind;

namespace {

TransferElement element(Kind kind, std::string name, std::string defaultValue, bool hidden = false) {
    return TransferElement{"id-" + name, std::move(name), std::move(defaultValue), kind, {}, hidden};
}

Moment march5() { return marlox::FastISO8601::date("2024-03-05T10:00:00Z").value_or(Moment{}); }

}  // namespace

TEST(TransferElement, FreeTextValues) {
    const TransferElement client = element(Kind::text, "Client", "Acme");
    EXPECT_EQ(client.value("  ", march5(), 1), "Acme");
    EXPECT_EQ(client.value("Acme\n", march5(), 1), "Acme");
    EXPECT_EQ(client.value(" Zeta Films\t", march5(), 1), "Zeta Films");
    EXPECT_EQ(client.value(std::nullopt, march5(), 1), "Acme");
    EXPECT_FALSE(client.needsValue(std::nullopt));

    const TransferElement blank = element(Kind::text, "Day", "");
    EXPECT_TRUE(blank.needsValue(std::nullopt));
    EXPECT_TRUE(blank.needsValue(" \n\t\u3000"));
    EXPECT_FALSE(blank.needsValue("x"));
    EXPECT_EQ(blank.value(std::nullopt, march5(), 1), "");
    EXPECT_FALSE(element(Kind::text, "Day", " ").needsValue(std::nullopt));  // a default of one space counts

    const TransferElement hidden = element(Kind::text, "Day", "", true);
    EXPECT_FALSE(hidden.needsValue(std::nullopt));
    EXPECT_EQ(hidden.value(std::nullopt, march5(), 1), "");

    TransferElement dropdown = element(Kind::dropdown, "Unit", "");
    dropdown.choices = {"Main", "Second"};
    EXPECT_EQ(dropdown.value("Splinter", march5(), 1), "Splinter");
    EXPECT_TRUE(dropdown.needsValue(std::nullopt));
}

TEST(TransferElement, SelfResolvingValues) {
    marlox::test::ScopedTimeZone zone("Pacific/Auckland");  // 23:00 on 5 March there
    const TransferElement date = element(Kind::date, "Day", "");
    EXPECT_TRUE(date.isSelfResolving());
    EXPECT_FALSE(date.needsValue(std::nullopt));
    EXPECT_EQ(date.value("ignored", march5(), 1), "2024-03-05");
    EXPECT_EQ(element(Kind::date, "Day", " dd.MM.yy\t").value(std::nullopt, march5(), 1), "05.03.24");

    struct Case {
        const char* start;
        std::int64_t counter;
        const char* written;
    };
    for (const Case& c : {Case{"001", 1, "001"}, Case{"001", 12, "012"}, Case{"100", 3, "102"}, Case{"", 7, "007"},
                          Case{"", 1234, "1234"}, Case{"A7", 7, "007"}}) {
        const TransferElement counter = element(Kind::counter, "Roll", c.start);
        EXPECT_FALSE(counter.needsValue(std::nullopt));
        EXPECT_EQ(counter.value("99", march5(), c.counter), c.written) << c.start << " " << c.counter;
    }
}

TEST(TransferElement, ValuesAndFreeTextNames) {
    const std::vector<TransferElement> elements{
        element(Kind::text, "Day", "1"),
        element(Kind::counter, "Roll", "01"),
        element(Kind::text, "", "nameless"),
        element(Kind::dropdown, "Unit", "Main", true),
        element(Kind::date, "Shot", "yyyy"),
        element(Kind::text, "Day", "2"),
    };
    const std::map<std::string, std::string> provided{{"Unit", "Second"}, {"id-Day", "by id"}};
    EXPECT_EQ(TransferElement::values(elements, provided, march5(), 3),
              (std::map<std::string, std::string>{{"Day", "2"}, {"Roll", "03"}, {"Unit", "Second"}, {"Shot", "2024"}}));
    EXPECT_EQ(TransferElement::freeTextNames(elements), (std::set<std::string>{"Day", "Unit"}));
}

TEST(TransferElement, Json) {
    TransferElement e = element(Kind::dropdown, "Unit", "Main");
    e.choices = {"Main", "Second"};
    const nlohmann::json json = e.toJson();
    EXPECT_EQ(json, nlohmann::json::parse(R"({"id": "id-Unit", "name": "Unit", "defaultValue": "Main",
        "kind": "dropdown", "choices": ["Main", "Second"], "hidden": false})"));
    EXPECT_EQ(TransferElement::fromJson(json), e);

    for (Kind kind : {Kind::text, Kind::dropdown, Kind::date, Kind::counter}) {
        EXPECT_EQ(TransferElement::kindFromRawValue(TransferElement::rawValue(kind)), kind);
        const TransferElement k = element(kind, "K", "");
        EXPECT_EQ(TransferElement::fromJson(k.toJson()), k);
    }
    for (const char* stored : {"number", "Text", ""}) {
        nlohmann::json other = json;
        other["kind"] = stored;
        EXPECT_EQ(TransferElement::fromJson(other), std::nullopt) << stored;
    }
    for (const char* key : {"id", "name", "defaultValue", "kind", "choices", "hidden"}) {
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_EQ(TransferElement::fromJson(missing), std::nullopt) << key;
        nlohmann::json null = json;
        null[key] = nullptr;
        EXPECT_EQ(TransferElement::fromJson(null), std::nullopt) << key;
    }
    nlohmann::json badChoice = json;
    badChoice["choices"] = {"Main", 2};
    EXPECT_EQ(TransferElement::fromJson(badChoice), std::nullopt);
}
