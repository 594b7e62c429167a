/*
 * Checks where DataFolders puts the read-only and the writable folder, and which file names it
 * accepts inside them. The folders are settings shared by the whole process: UseDefaults works
 * them out from the environment, and the setters replace them. Each test therefore starts and ends
 * with the defaults, and tests that change a variable call UseDefaults again afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/runtime/RelativeName.h"
#include "platform/storage/DataFolders.h"
#include "tests/support/TemporaryFolder.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class EnvironmentValue {
public:
    // A null value removes the variable for the time being, which is different from setting it to
    // an empty text.
    EnvironmentValue(const char* name, const char* value) : name_(name) {
        // Copied into a string at once, because the pointer from getenv may no longer be valid
        // after setenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // A variable that did not exist before is removed again, not left behind empty.
    ~EnvironmentValue() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

class DataFoldersTest : public ::testing::Test {
protected:
    void SetUp() override { DataFolders::UseDefaults(); }
    // Runs after the test body has ended and its EnvironmentValue objects have restored the
    // variables, so the defaults come from the real environment again.
    void TearDown() override { DataFolders::UseDefaults(); }
};

TEST_F(DataFoldersTest, WritableDefaultFollowsXdgDataHome) {
    {
        EnvironmentValue dataHome("XDG_DATA_HOME", "/tmp/xdg-data");
        // Needed after the variable changes: the defaults taken in SetUp came from the old value.
        DataFolders::UseDefaults();
        EXPECT_EQ(DataFolders::Writable(), fs::path("/tmp/xdg-data/quorin-dance"));
    }
    {
        // A relative XDG_DATA_HOME does not count, by the XDG rules.
        EnvironmentValue dataHome("XDG_DATA_HOME", "relative/data");
        // Set as well, because the fallback builds its path from HOME and the real one differs
        // between machines.
        EnvironmentValue home("HOME", "/home/player");
        DataFolders::UseDefaults();
        EXPECT_EQ(DataFolders::Writable(), fs::path("/home/player/.local/share/quorin-dance"));
    }
    {
        EnvironmentValue dataHome("XDG_DATA_HOME", nullptr);
        EnvironmentValue home("HOME", "/home/player");
        DataFolders::UseDefaults();
        EXPECT_EQ(DataFolders::Writable(), fs::path("/home/player/.local/share/quorin-dance"));
    }
}

TEST_F(DataFoldersTest, ReadOnlyDefaultIsBesideTheProgramOrTheShareFolder) {
    // On Linux this link names the running program, so the result does not depend on the current
    // folder.
    fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
    // Follows the same choice as the code under test, since either layout may hold where the tests
    // run. For a program in /usr/bin without a data folder beside it, the path is
    // /usr/share/quorin-dance.
    fs::path expected = fs::is_directory(program / "data")
                            ? program / "data"
                            : (program / ".." / "share" / "quorin-dance").lexically_normal();
    EXPECT_EQ(DataFolders::ReadOnly(), expected);
}

TEST_F(DataFoldersTest, FileNamesCannotLeaveTheFolders) {
    testing::TemporaryFolder folder;
    DataFolders::SetReadOnly(folder.Path() / "data");
    DataFolders::SetWritable(folder.Path() / "save");
    // "a/.." stays inside but names the folder itself and not a file in it, and "a/../../b" ends
    // one level above.
    const char* refused[] = {"", "/etc/passwd", "../outside.json", "a/../../b", "..", "a/..", "/playerProgress.json"};
    for (const char* name : refused) {
        fs::path path;
        std::string error;
        EXPECT_FALSE(DataFolders::ReadOnlyFile(name, path, error)) << name;
        EXPECT_FALSE(DataFolders::WritableFile(name, path, error)) << name;
        EXPECT_NE(error.find("would leave the data folder"), std::string::npos) << error;
    }
    // The length is given because a view made from the literal alone would end at the zero byte
    // and see just "a".
    EXPECT_FALSE(IsSafeRelativeName(std::string_view("a\0b", 3)));
    // Has to come before the accepted names, as the first good writable name creates the folder.
    EXPECT_FALSE(fs::exists(folder.Path() / "save")) << "a refused name creates nothing";

    fs::path path;
    std::string error;
    ASSERT_TRUE(DataFolders::ReadOnlyFile("AssetBundles/ui_assets", path, error)) << error;
    EXPECT_EQ(path, folder.Path() / "data" / "AssetBundles" / "ui_assets");
    ASSERT_TRUE(DataFolders::WritableFile("playerProgress.json", path, error)) << error;
    // Compared as text, since path equality would overlook a doubled separator.
    EXPECT_EQ(path.string(), (folder.Path() / "save").string() + "/playerProgress.json");
    EXPECT_TRUE(fs::is_directory(folder.Path() / "save")) << "created on first write";
    ASSERT_TRUE(DataFolders::WritableFile("..hidden", path, error)) << "only a whole \"..\" part climbs";
}

TEST_F(DataFoldersTest, AWritableFolderThatCannotBeCreatedIsReported) {
    testing::TemporaryFolder folder;
    // A regular file stands where a parent folder is needed, so creation fails whatever rights the
    // test runs with.
    folder.Write("file", "in the way");
    DataFolders::SetWritable(folder.Path() / "file" / "save");
    std::string error;
    EXPECT_FALSE(DataFolders::CreateWritable(error));
    EXPECT_NE(error.find("cannot create the save folder"), std::string::npos) << error;
    fs::path path;
    EXPECT_FALSE(DataFolders::WritableFile("preferences.json", path, error));

    // Now the save folder is the regular file itself: the path exists, but that is not enough to
    // count as a folder.
    DataFolders::SetWritable(folder.Path() / "file");
    EXPECT_FALSE(DataFolders::CreateWritable(error));
    EXPECT_NE(error.find("cannot create the save folder " + (folder.Path() / "file").string()), std::string::npos)
        << error;
}

}  // namespace
}  // namespace quorin
