#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "commands/link_allow_list.hpp"

TEST(LinkAllowList, OnlyAddressesBelowAnAllowedPrefixPass) {
    const std::vector<std::string> prefixes = {"https://github.com/", "https://quillora.app/docs/"};
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://github.com/", true},
        {"https://github.com/quillora/quillora/releases", true},
        {"https://github.com/q?tab=readme#top", true},
        {"https://quillora.app/docs/help.html", true},
        {"https://quillora.app/docs/", true},
        {"https://quillora.app/docs", false},
        {"https://quillora.app/other", false},
        {"https://github.com", false},
        {"HTTPS://github.com/", false},
        {"https://GitHub.com/", false},
        {"http://github.com/", false},
        {"https://github.com.evil.net/", false},
        {"https://allowed.example.evil.net/", false},
        {"https://github.com@evil.net/", false},
        {"https://user@github.com/", false},
        {"https://github.com:443/", false},
        {"https://github.com:8080@evil.net/", false},
        {"https://%67ithub.com/", false},
        {"https://github%2ecom/", false},
        {"javascript:alert(1)//https://github.com/", false},
        {"file:///etc/passwd", false},
        {"data:text/html,https://github.com/", false},
        {" https://github.com/", false},
        {"https://github.com/\nhttps://evil.net/", false},
        {"https://github.com/a b", false},
        {"https://github.com/\\@evil.net", false},
        {"https://github.com/\xc3\xa4", false},
        {"https://github.com/%zz", false},
        {"https://quillora.app/docs/../admin", false},
        {"https://quillora.app/docs/%2e%2E/admin", false},
        {"https://quillora.app/docs/./x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commands::is_allowed_link(c.url, prefixes), c.allowed) << c.url;
    }
}

TEST(LinkAllowList, TheBuildSettingsHoldThreeSecureSiteRoots) {
    const auto& prefixes = commands::allowed_link_prefixes();
    ASSERT_EQ(prefixes.size(), 3u);
    for (const auto& prefix : prefixes) {
        EXPECT_TRUE(prefix.starts_with("https://")) << prefix;
        EXPECT_TRUE(prefix.ends_with("/")) << prefix;
        EXPECT_TRUE(commands::is_allowed_link(prefix, prefixes)) << prefix;
    }
}

TEST(OpenUrl, AnAllowedAddressGoesToTheOpenerAndAnotherIsBlocked) {
    CommandHarness harness;
    LogCapture log(harness.home / "logs");
    const std::string allowed = commands::allowed_link_prefixes().front() + "quillora/quillora";
    EXPECT_EQ(harness.call("open_url", R"({"url":")" + allowed + "\"}").value, Answer(nullptr));
    EXPECT_EQ(harness.opened, std::vector<std::string>{allowed});

    auto blocked = harness.call("open_url", R"({"url":"https://evil.example/\r\nINFO forged"})");
    EXPECT_EQ(blocked.rejection, "URL not allowed");
    EXPECT_EQ(harness.opened.size(), 1u);
    EXPECT_TRUE(
        log.contains("WARN quillora_lib::commands: Blocked open_url for untrusted URL: "
                     "https://evil.example/\\x0d\\x0aINFO forged"))
        << log.text();

    harness.opener_error = "no handler for https";
    EXPECT_EQ(harness.call("open_url", R"({"url":")" + allowed + "\"}").rejection,
              "no handler for https");
}
