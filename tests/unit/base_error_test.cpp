/*
 * Pins down the three views of an application error: the text shown to users, the debug form, and
 * the underlying system error. The display text also crosses to the front end unchanged, so its
 * wording is part of what callers see.
 */
#include <gtest/gtest.h>

#include "base/result.hpp"
#include "commands/dispatcher.hpp"

using base::AppError;

TEST(AppError, DisplayTextsFollowTheVariant) {
    struct Case {
        AppError error;
        std::string text;
    };
    const Case cases[] = {
        {AppError::config("bad"), "Config error: bad"},
        {AppError::config(""), "Config error: "},
        {AppError::shortcut("Alt+S taken"), "Shortcut error: Alt+S taken"},
        {AppError::clipboard("busy"), "Clipboard error: busy"},
        {AppError::window("gone"), "Window error: gone"},
        {AppError::other("plain message"), "plain message"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.display(), c.text);
        EXPECT_EQ(commands::error_to_ipc_string(c.error), c.text);
    }
}

TEST(AppError, IoCarriesTheSystemErrorAsItsSource) {
    auto error = AppError::io(std::make_error_code(std::errc::no_such_file_or_directory));
    // Finding the text at position 0 means "starts with", which leaves room for more detail after
    // it.
    EXPECT_EQ(error.display().rfind("IO error: No such file or directory", 0), 0u)
        << error.display();
    ASSERT_NE(base::app_error_source(error), nullptr);
    EXPECT_EQ(*base::app_error_source(error), std::errc::no_such_file_or_directory);
    EXPECT_EQ(base::app_error_source(AppError::other("x")), nullptr);
}

TEST(AppError, DebugFormQuotesTheMessage) {
    EXPECT_EQ(base::fmt_app_error_debug(AppError::config("bad")), "Config(\"bad\")");
    EXPECT_EQ(base::fmt_app_error_debug(AppError::other("say \"hi\"")),
              "Other(\"say \\\"hi\\\"\")");
    // The second argument selects the form spread over several lines, with an indent and a
    // trailing comma.
    EXPECT_EQ(base::fmt_app_error_debug(AppError::window("w"), true), "Window(\n    \"w\",\n)");
}
