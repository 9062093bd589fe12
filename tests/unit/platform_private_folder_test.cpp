/*
 * Checks the folder and files that hold private images against the real file system. One group of
 * tests makes folders with chosen modes, links and owners and expects them to be made, kept or
 * refused with a telling text. The others check which environment variable decides the folder's
 * place, and that opening a file does not follow a link.
 */
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "platform/private_folder.hpp"
#include "scoped_env.hpp"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PrivateFolder, MadeForOurUserOnlyWhateverTheUmask) {
    TempDir root;
    // The last mask also takes the owner's write bit: 0700 under umask 0277 would come out as
    // 0500. Passing the mode at creation is therefore not enough to reach 0700.
    for (mode_t mask : {0022, 0077, 0277}) {
        fs::path dir = root / ("made-" + std::to_string(mask));
        // The umask belongs to the whole process, so it is put back before an assertion can leave
        // the test.
        mode_t old = ::umask(mask);
        auto made = platform::ensure_private_folder(dir);
        ::umask(old);
        ASSERT_TRUE(made) << made.error().display();
        struct stat st {};
        ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << mask;
        EXPECT_TRUE(platform::ensure_private_folder(dir)) << "an existing good folder is kept";
    }
}

TEST(PrivateFolder, ForeignWideOrLinkedFoldersAreRefused) {
    TempDir root;
    // Modes are set by chmod after creation because the umask would otherwise cut bits from them.
    fs::create_directory(root / "wide");
    ::chmod((root / "wide").c_str(), 0777);
    fs::create_directory(root / "group");
    ::chmod((root / "group").c_str(), 0750);
    // The link's target would pass on its own, so only the link itself can cause the refusal.
    fs::create_directory(root / "real");
    ::chmod((root / "real").c_str(), 0700);
    fs::create_directory_symlink(root / "real", root / "link");
    write(root / "file", "");

    struct Case {
        const char* name;
        const char* says;
    };
    const Case cases[] = {
        {"wide", "is open to other users (mode 777)"},
        {"group", "is open to other users (mode 750)"},
        {"link", "is a symbolic link"},
        {"file", "is not a folder"},
    };
    for (const auto& c : cases) {
        auto checked = platform::ensure_private_folder(root / c.name);
        ASSERT_FALSE(checked) << c.name;
        EXPECT_NE(checked.error().display().find(c.says), std::string::npos)
            << checked.error().display();
    }
    struct stat st {};
    ::lstat((root / "wide").c_str(), &st);
    // A refusal must not repair the mode: 0777 stays 0777.
    EXPECT_EQ(st.st_mode & 07777, 0777u) << "a refused folder is left as it is";
}

TEST(PrivateFolder, AFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    TempDir root;
    fs::path dir = root / "theirs";
    fs::create_directory(dir);
    ::chmod(dir.c_str(), 0700);
    // With mode 0700 already set, the owner is the only thing left to object to.
    ASSERT_EQ(::chown(dir.c_str(), 4242, 4242), 0);
    auto checked = platform::ensure_private_folder(dir);
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().display().find("belongs to another user (uid 4242)"),
              std::string::npos);
}

TEST(PrivateFolder, RuntimeFolderFirstThenTheTemporaryFolderPerUser) {
    TempDir root;
    fs::create_directories(root / "runtime");
    fs::create_directories(root / "tmp");
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", (root / "runtime").string());
        auto folder = platform::private_image_folder();
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, root / "runtime/Quillora");
    }
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv tmpdir("TMPDIR", (root / "tmp").string());
    auto folder = platform::private_image_folder();
    ASSERT_TRUE(folder);
    // The temporary folder is shared between users, so the user id in the name keeps their folders
    // apart; the runtime folder already belongs to one user.
    EXPECT_EQ(*folder, root / ("tmp/Quillora-" + std::to_string(::geteuid())));
    EXPECT_TRUE(fs::is_directory(*folder));
}

TEST(PrivateFolder, OpeningRefusesALinkAtTheFile) {
    TempDir root;
    write(root / "target.png", "x");
    fs::create_symlink(root / "target.png", root / "pin-1.png");
    auto opened = platform::open_private_file(root / "pin-1.png", O_RDONLY);
    ASSERT_FALSE(opened);
    ASSERT_NE(opened.error().source(), nullptr);
    // ELOOP is what open reports when told not to follow a link in the last path component.
    EXPECT_EQ(opened.error().source()->value(), ELOOP);

    auto created = platform::open_private_file(root / "pin-2.png", O_WRONLY | O_CREAT | O_EXCL);
    ASSERT_TRUE(created);
    EXPECT_GE(created->get(), 0);
    struct stat st {};
    ::fstat(created->get(), &st);
    // Only group and other bits are tested; the owner's bits are left open.
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

}  // namespace
