/*
 * Checks that a program counts as portable only when a plain file named quillora.portable lies in
 * its folder, and that this folder is then returned. The program file itself is never created,
 * only its path is passed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/portable.hpp"

namespace fs = std::filesystem;

class PortableRoot : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("quillora-portable-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that died before TearDown may have left under the same name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(PortableRoot, AnEmptyMarkerFileSwitchesItOn) {
    std::ofstream(dir_ / "quillora.portable").close();
    EXPECT_EQ(platform::detect_portable_root(dir_ / "quillora"), dir_);
}

TEST_F(PortableRoot, AFolderOfThatNameOrNoMarkerDoesNot) {
    EXPECT_EQ(platform::detect_portable_root(dir_ / "quillora"), std::nullopt);
    fs::create_directory(dir_ / "quillora.portable");
    EXPECT_EQ(platform::detect_portable_root(dir_ / "quillora"), std::nullopt);
}

TEST_F(PortableRoot, NoExecutablePathOrNoFolderIsNotPortable) {
    EXPECT_EQ(platform::detect_portable_root(std::nullopt), std::nullopt);
    // A bare file name has no parent folder in which to look for a marker.
    EXPECT_EQ(platform::detect_portable_root(fs::path("quillora")), std::nullopt);
}
