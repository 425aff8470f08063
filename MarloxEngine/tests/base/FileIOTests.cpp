#include "base/FileIO.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempDir.h"

using namespace marlox;

TEST(FileIO, AtomicReplacementLeavesNoWorkingFiles) {
    test::TempDir dir;
    const auto file = dir / "list.md5";
    EXPECT_FALSE(FileIO::writeAtomically(file, "first\n"));
    EXPECT_FALSE(FileIO::writeAtomically(file, "second\n", 0600));
    EXPECT_EQ(FileIO::readWhole(file, 100), "second\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // A folder in the way is never replaced; the error comes back.
    std::filesystem::create_directory(dir / "taken");
    EXPECT_TRUE(FileIO::writeAtomically(dir / "taken", "x"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    EXPECT_TRUE(FileIO::writeAtomically(dir / "missing" / "f", "x"));
}

TEST(FileIO, ReadsWholeFilesUpToACap) {
    test::TempDir dir;
    const auto file = dir.write("f", std::string(70000, 'a'));
    EXPECT_EQ(FileIO::readWhole(file, 70000)->size(), 70000u);
    EXPECT_FALSE(FileIO::readWhole(file, 69999));
    EXPECT_FALSE(FileIO::readWhole(dir / "none", 10));
    EXPECT_FALSE(FileIO::readWhole(dir.path(), 10));
    EXPECT_EQ(FileIO::readWhole(dir.write("empty", ""), 0), "");
    // A FIFO where a record was expected is no file; opening it must not wait for a writer.
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(FileIO::readWhole(fifo, 10));
}

TEST(FileIO, MakesMissingFolders) {
    test::TempDir dir;
    EXPECT_FALSE(FileIO::makeFolders(dir / "a" / "b" / "c", 0700));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b" / "c"));
    dir.write("file", "x");
    EXPECT_TRUE(FileIO::makeFolders(dir / "file" / "sub"));
}
