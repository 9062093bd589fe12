/*
 * Checks serving of Brotli-packed pages from a table: the lookup with its fallbacks, the content
 * types and the response headers. The tests fill a Table with plain text, which it compresses, and
 * hand its span either to the lookup directly or to a generated context that answers whole
 * requests. They then compare the path served, the unpacked body, the status or the headers.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <string>
#include <vector>

#include "app/context.hpp"
#include "shell/pages.hpp"

namespace {

// Owns the compressed bytes that the page records point to, so it must outlive the spans it gives
// out.
struct Table {
    std::vector<std::vector<unsigned char>> blobs;
    std::vector<std::string> paths;
    std::vector<shell::PackedPage> pages;

    void add(std::string path, const std::string& content) {
        std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
        // Holds the buffer's capacity going in and the compressed length coming out, to which the
        // buffer is then cut.
        size_t size = out.size();
        BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                              reinterpret_cast<const uint8_t*>(content.data()), &size, out.data());
        out.resize(size);
        blobs.push_back(std::move(out));
        paths.push_back(std::move(path));
    }
    // Call it after the last add. It rebuilds the records from the start, so a later call
    // invalidates a span handed out before.
    std::span<const shell::PackedPage> span() {
        pages.clear();
        for (size_t i = 0; i < blobs.size(); ++i) {
            pages.push_back({paths[i], blobs[i].data(), blobs[i].size()});
        }
        return pages;
    }
};

std::string text(const shell::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Returns the first header with exactly this name, letter case included, or null. The pointer
// leads into the response, which has to stay alive.
const std::string* header(const shell::UriResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) return &value;
    }
    return nullptr;
}

}  // namespace

TEST(PackedPages, LookupIsExactThenFallsBackToHtmlThenIndex) {
    Table table;
    table.add("/index.html", "<html>root</html>");
    table.add("/assets/app.js", "console.log(1)");
    table.add("/about.html", "<html>about</html>");
    table.add("/docs/index.html", "<html>docs</html>");
    auto pages = table.span();

    struct Case {
        std::string request;
        std::string served;
    };
    // "/about" is found by adding .html and "/docs" by its index.html, with or without the slash
    // at the end. What matches nothing gets the root page, even a missing script.
    const Case cases[] = {
        {"/assets/app.js", "/assets/app.js"},
        {"/about", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        {"/", "/index.html"},
        {"/missing.js", "/index.html"},
        {"/ASSETS/app.js", "/index.html"},  // exact path, letter case included
    };
    for (const auto& c : cases) {
        auto served = shell::serve_page(pages, c.request);
        ASSERT_TRUE(served) << c.request;
        EXPECT_EQ(served->path, c.served) << c.request;
    }
    EXPECT_EQ(text(shell::serve_page(pages, "/about")->body), "<html>about</html>");
    // find_page does the exact step alone, so it misses the path that serve_page just answered.
    EXPECT_FALSE(shell::find_page(pages, "/about"));
}

TEST(PackedPages, TheFallbackEndsAtTheHtmlPageAndATableWithoutItServesNothing) {
    Table table;
    table.add("/assets/app.js", "x");
    EXPECT_FALSE(shell::serve_page(table.span(), "/nothing"));
}

TEST(PackedPages, BrokenCompressedDataIsNotServed) {
    // The path matches exactly, so the refusal can only come from unpacking these bytes.
    static const unsigned char junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    shell::PackedPage page{"/index.html", junk, sizeof junk};
    EXPECT_FALSE(shell::serve_page(std::span(&page, 1), "/index.html"));
}

TEST(PackedPages, ContentTypesByExtension) {
    EXPECT_EQ(shell::content_type_for("/index.html"), "text/html");
    EXPECT_EQ(shell::content_type_for("/assets/a-1.js"), "text/javascript");
    EXPECT_EQ(shell::content_type_for("/assets/a-1.css"), "text/css");
    EXPECT_EQ(shell::content_type_for("/icon.svg"), "image/svg+xml");
    EXPECT_EQ(shell::content_type_for("/credit.png"), "image/png");
    EXPECT_EQ(shell::content_type_for("/blob"), "application/octet-stream");
}

TEST(PackedPages, ThePolicyHeaderRidesOnHtmlAnswersOnly) {
    Table table;
    table.add("/index.html", "<html></html>");
    table.add("/assets/app.js", "x");
    shell::Context context = app::generate_context(table.span());

    auto html = shell::page_response(context, "/index.html");
    ASSERT_EQ(html.status, 200);
    ASSERT_NE(header(html, "Content-Security-Policy"), nullptr);
    EXPECT_EQ(*header(html, "Content-Type"), "text/html");
    const std::string& policy = *header(html, "Content-Security-Policy");
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the whole policy.
    EXPECT_EQ(
        policy.rfind("default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self'", 0), 0u)
        << policy;
    // The host is joined to the text by the compiler, so the macro has to be a string literal.
    EXPECT_NE(policy.find("connect-src 'self' " QUILLORA_RAW_HOST), std::string::npos) << policy;
    EXPECT_EQ(policy.find("script-src"), std::string::npos);  // falls back to default-src
    for (const char* closed : {"form-action 'none'", "base-uri 'none'", "object-src 'none'"}) {
        EXPECT_NE(policy.find(closed), std::string::npos) << closed << " in " << policy;
    }

    auto script = shell::page_response(context, "/assets/app.js");
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(header(script, "Content-Security-Policy"), nullptr);
    EXPECT_EQ(*header(script, "Content-Type"), "text/javascript");
}

TEST(PackedPages, ParentStepsAreRefused) {
    Table table;
    table.add("/index.html", "<html></html>");
    shell::Context context = app::generate_context(table.span());
    EXPECT_EQ(shell::page_response(context, "/../etc/passwd").status, 403);
    // This path would end inside the table, yet it is refused too: a ".." segment is not resolved
    // first.
    EXPECT_EQ(shell::page_response(context, "/assets/../index.html").status, 403);
    // The page does not exist, so status 200 comes from the root page as fallback.
    EXPECT_EQ(shell::page_response(context, "/..hidden.js").status, 200);  // a name, not a step
}
