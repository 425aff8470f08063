#include "naming/Organize.h"

#include <gtest/gtest.h>

using marlox::IgnoreRules;
using marlox::OrganizeSpec;
using marlox::TokenContext;

namespace {

OrganizeSpec fullSpec() {
    TokenContext ctx;
    ctx.sourceName = "A001";
    ctx.counter = 4;
    ctx.label = "Card";
    IgnoreRules ignore;
    ignore.skipExtensions = {"xml"};
    ignore.flatten = true;
    return OrganizeSpec("{YYYY}/{Label}", "{Label}_{File Counter}", ctx, ignore, "Card",
                        std::map<std::string, std::string>{{"CLIP/A.MOV", "Card_001.MOV"}});
}

}  // namespace

TEST(OrganizeSpec, MirroringKeepsTheTreeAndDropsTheRules) {
    const OrganizeSpec spec = fullSpec();
    EXPECT_FALSE(spec.mirror);

    const OrganizeSpec mirrored = spec.mirroring();
    EXPECT_TRUE(mirrored.mirror);
    EXPECT_EQ(mirrored.renameFormat, "");
    EXPECT_EQ(mirrored.ignore, IgnoreRules::none);
    EXPECT_EQ(mirrored.recordedNames, std::nullopt);
    EXPECT_EQ(mirrored.folderFormat, spec.folderFormat);
    EXPECT_EQ(mirrored.context, spec.context);
    EXPECT_EQ(mirrored.manifestName, spec.manifestName);
    EXPECT_EQ(mirrored.mirroring(), mirrored);
}

TEST(OrganizeSpec, EqualityIsFieldByField) {
    const OrganizeSpec spec = fullSpec();
    EXPECT_EQ(spec, fullSpec());

    OrganizeSpec onlyMirror = spec;
    onlyMirror.mirror = true;
    EXPECT_NE(onlyMirror, spec);

    OrganizeSpec otherContext = spec;
    otherContext.context.fileCounter = 2;
    EXPECT_NE(otherContext, spec);

    OrganizeSpec noNames = spec;
    noNames.recordedNames = std::map<std::string, std::string>{};
    EXPECT_NE(noNames, spec.mirroring());  // an empty map is not an absent one
}

TEST(OrganizeSpec, BlankRenameFormatRenamesNothing) {
    OrganizeSpec spec = fullSpec();
    spec.renameFormat = "   ";
    EXPECT_EQ(marlox::Tokens::expandRename(spec.renameFormat, spec.context), std::nullopt);
    EXPECT_EQ(marlox::Tokens::finalName("C0001.MP4", spec.renameFormat, spec.context), "C0001.MP4");
}
