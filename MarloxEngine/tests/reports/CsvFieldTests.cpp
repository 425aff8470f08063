#include "reports/CsvField.h"

#include <gtest/gtest.h>

#include <string>

using marlox::Report::csvField;

TEST(CsvField, FormulasAreDefusedAndSpecialCharactersQuoted) {
    const struct {
        std::string text;
        std::string cell;
    } cases[] = {
        {"", ""},
        {"A001C003", "A001C003"},
        {"a,b", "\"a,b\""},
        {"say \"cut\"", "\"say \"\"cut\"\"\""},
        {"=1+1", "'=1+1"},
        {"=1,2", "\"'=1,2\""},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"-5 apples", "'-5 apples"},
        {"+1 555", "'+1 555"},
        {"\t5", "'\t5"},         // a leading tab never reads as a number
        {"\r5", "\"'\r5\""},     // the carriage return also asks for quotes
        {"-12", "-12"},
        {"+3.5", "+3.5"},
        {"-1e3", "-1e3"},
        {"-inf", "-inf"},
        {"line\nbreak", "\"line\nbreak\""},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"bad \xFF name", "bad \xFF name"},  // bytes that are not UTF-8 pass through, never refused
    };
    for (const auto& c : cases) EXPECT_EQ(csvField(c.text), c.cell) << c.text;
}
