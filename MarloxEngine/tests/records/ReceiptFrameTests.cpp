#include "records/ReceiptFrame.h"

#include <gtest/gtest.h>

#include "text/DisplayWidth.h"

#include "ScopedStrings.h"

using namespace marlox;
using Logs::ReceiptLabel;
using marlox::test::ScopedStrings;

namespace {

const icu::Locale en("en_US");

int widest(const std::vector<std::string>& lines) {
    int w = 0;
    for (const auto& l : lines) w = std::max(w, DisplayWidth::of(l));
    return w;
}

}  // namespace

TEST(ReceiptFrame, EnglishColumns) {
    const Logs::Receipt r(ReportLanguage::english());
    EXPECT_EQ(r.column, 14);
    EXPECT_EQ(r.fileColumn, 8);
    EXPECT_EQ(r.label(ReceiptLabel::fingerprints), "Fingerprints:");
    EXPECT_EQ(r.label(ReceiptLabel::warnings), "Warnings:");
    EXPECT_EQ(Logs::englishText(ReceiptLabel::alreadyHeld), "Already held:");
    EXPECT_EQ(r.fieldLine(ReceiptLabel::mode, "Pro"), "Mode:         Pro\n");
    EXPECT_EQ(r.fileLine(r.fileHash, "abc"), "     Hash:   abc\n");
}

TEST(ReceiptFrame, MissingTranslationsLeaveTheEnglishWording) {
    // The shipped German table is empty, so the receipt frame reads exactly as in English.
    const Logs::Receipt r{ReportLanguage(Language::de)};
    EXPECT_EQ(r.label(ReceiptLabel::state), "State:");
    EXPECT_EQ(r.column, 14);
}

TEST(ReceiptFrame, WiderLabelsMoveTheColumns) {
    ScopedStrings strings({{"de", {{"Fingerprints:", "Fingerabdrücke:"}, {"Status:", "Prüfstatus:"}}},
                           {"ja", {{"State:", "状態状態状態:"}}}});
    const Logs::Receipt de{ReportLanguage(Language::de)};
    EXPECT_EQ(de.column, 16);  // "Fingerabdrücke:" is 15 wide
    EXPECT_EQ(de.fileColumn, 12);
    EXPECT_EQ(de.fieldLine(ReceiptLabel::state, "x"), "State:          x\n");
    // Six wide characters and a colon: 13 columns, so the value column stays at 14.
    const Logs::Receipt ja{ReportLanguage(Language::ja)};
    EXPECT_EQ(ja.column, 14);
    EXPECT_EQ(ja.fieldLine(ReceiptLabel::state, "x"), "状態状態状態: x\n");
}

TEST(ReceiptFrame, ALabelOfFourteenColumnsGivesFifteen) {
    ScopedStrings strings({{"fr", {{"Destination:", "Destinataire :"}}}});
    EXPECT_EQ(Logs::Receipt(ReportLanguage(Language::fr)).column, 15);
}

TEST(ReceiptFrame, WrappedFieldLine) {
    const Logs::Receipt r(ReportLanguage::english());
    EXPECT_EQ(r.wrappedFieldLine("Verified:", ""), "Verified:     \n");
    const std::string value(40, 'a');
    EXPECT_EQ(r.wrappedFieldLine("State:", value + " " + value),
              "State:        " + value + "\n              " + value + "\n");
}

TEST(ReceiptWrap, GreedyFillAtSpaces) {
    EXPECT_EQ(Logs::wrapLines("aa bb cc", 5, en), (std::vector<std::string>{"aa bb", "cc"}));
    EXPECT_EQ(Logs::wrapLines("  aa   bb  ", 80, en), (std::vector<std::string>{"aa bb"}));
    // Blank lines inside a text disappear; every paragraph starts a line.
    EXPECT_EQ(Logs::wrapLines("one\n\ntwo\n", 80, en), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(Logs::wrapLines("", 10, en).empty());
    // Only U+0020 separates words; a tab stays inside its word.
    EXPECT_EQ(Logs::wrapLines("a\tb c", 3, en), (std::vector<std::string>{"a\tb", "c"}));
}

TEST(ReceiptWrap, LatinWordsAreNeverCut) {
    const std::string path = "/media/T7/" + std::string(100, 'x') + "/clip.mov";
    const auto lines = Logs::wrapLines("at " + path + " end", 60, en);
    EXPECT_EQ(lines, (std::vector<std::string>{"at", path, "end"}));
}

TEST(ReceiptWrap, SpacelessScriptsBreakInsideWords) {
    const std::string sentence = "このファイルはカードから読み取られ、宛先に書き込まれた後、内容によって検証されました。";
    const auto lines = Logs::wrapLines(sentence, 20, icu::Locale("ja_JP"));
    ASSERT_GT(lines.size(), 1u);
    EXPECT_LE(widest(lines), 20);
    std::string back;
    for (const auto& l : lines) back += l;
    EXPECT_EQ(back, sentence);  // no space added between pieces of one word

    EXPECT_EQ(Logs::breakUnits("abc", en), std::vector<std::string>{"abc"});
    EXPECT_GT(Logs::breakUnits("日本語の文章", icu::Locale("ja_JP")).size(), 1u);
}

TEST(ReceiptWrap, WidePiecesWiderThanTheLineAreCutIntoCharacters) {
    // One unbreakable run of ideographs still fits the width.
    const std::string run = "漢漢漢漢漢漢漢漢漢漢";
    for (const auto& line : Logs::wrapLines(run, 6, icu::Locale("zh_Hans"))) EXPECT_LE(DisplayWidth::of(line), 6);
}

TEST(ReceiptBlocks, NoteWarningHeading) {
    EXPECT_EQ(Logs::noteBlock("aa bb", 3, en), "   aa bb\n");
    EXPECT_EQ(Logs::noteBlock("", 3, en), "");
    const std::string word(40, 'w');
    EXPECT_EQ(Logs::warningBlock("!! ", word + " " + word, en), "!! " + word + "\n   " + word + "\n");
    EXPECT_EQ(Logs::sectionHeading("Files (2)"), "Files (2)\n---------\n\n");
    EXPECT_EQ(Logs::sectionHeading("宛先 (2)"), "宛先 (2)\n--------\n\n");
}

TEST(ReceiptBlocks, SentenceJoinerAndStates) {
    for (Language l : {Language::ja, Language::zhHans, Language::zhHant})
        EXPECT_EQ(Logs::sentenceJoiner(ReportLanguage(l)), "");
    for (Language l : {Language::en, Language::ko, Language::th, Language::ar})
        EXPECT_EQ(Logs::sentenceJoiner(ReportLanguage(l)), " ");
    EXPECT_EQ(Logs::joined(ReportLanguage(Language::ja), {"一。", "二。"}), "一。二。");
    EXPECT_EQ(Logs::upperState("verifying"), "VERIFYING");
    EXPECT_EQ(Logs::upperState("in-flight"), "IN-FLIGHT");
}
