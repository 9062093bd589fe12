/*
 * Starts the one application that the whole run shares, runs the tests against it and returns
 * their status.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <glib.h>
#include <unistd.h>

#include "integration.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    auto dir = std::string(g_get_tmp_dir()) + "/quillora-integration-" + std::to_string(getpid());
    auto app = integration::start(argv[0], dir);
    if (!app) {
        std::fprintf(stderr, "cannot start the shell: %s\n", app.error().display().c_str());
        return 1;
    }
    int status = RUN_ALL_TESTS();
    app->reset();
    integration::finish();
    // The error_code overload reports a failed cleanup instead of throwing, so the test status
    // still gets returned.
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    return status;
}
