// The updater against a release server on 127.0.0.1 in this process, with keys made
// here: only a strictly newer, correctly signed file within the size cap replaces the
// executable, and every refusal leaves the folder as it was.

#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sodium.h>
#include <sys/stat.h>

#include "shell/gtk/http_client.hpp"
#include "shell/minisign.hpp"
#include "shell/updater.hpp"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// The length is passed along, so zero bytes in keys and signatures survive. GLib allocates the
// text, hence the copy and g_free.
std::string b64(std::string_view bytes) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out(text);
    g_free(text);
    return out;
}

std::string raw(const auto& array) {
    return std::string(reinterpret_cast<const char*>(array.data()), array.size());
}

// A fresh key pair with a random key id, so no fixed key is needed and each fixture trusts only
// its own.
struct Keys {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
    std::array<unsigned char, 8> id{};
    Keys() {
        // Must run before the other sodium calls. It returns 1 when the library is already set up,
        // so only a negative value is a failure.
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(pk.data(), sk.data());
        randombytes_buf(id.data(), id.size());
    }
    // The key file as build settings carry it: base64 of the whole text.
    std::string pubkey() const {
        // The inner base64 line holds 42 bytes: the two letters "Ed", the 8-byte id and the
        // 32-byte public key. The outer layer wraps the comment line and that line together.
        return b64("untrusted comment: minisign public key\n" + b64("Ed" + raw(id) + raw(pk)) +
                   "\n");
    }
};

// The defaults give a good signature. The last two flags each spoil one part of it and leave the
// rest correct.
struct SignOptions {
    bool prehashed = true;
    bool foreign_key_id = false;
    bool broken_global = false;
};

// Builds a minisign signature file in four lines: a free comment, the signature with its key id,
// the trusted comment, and a global signature over the two. The whole text is base64 once more, as
// the manifest carries it.
std::string sign(const Keys& keys, std::string_view file, SignOptions options = {}) {
    std::array<unsigned char, 64> digest{};
    std::string_view message = file;
    // The prehashed form signs the 64-byte BLAKE2b digest instead of the file. message then views
    // digest, which is why digest is declared outside the block.
    if (options.prehashed) {
        crypto_generichash(digest.data(), digest.size(),
                           reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                           nullptr, 0);
        message = std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size());
    }
    std::array<unsigned char, 64> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         keys.sk.data());
    auto id = keys.id;
    // Only the id changes; the signature is still made with the right key. A refusal must
    // therefore come from comparing ids.
    if (options.foreign_key_id) id[0] ^= 0x5a;
    std::string comment = "timestamp:1767225600\tfile:quillora";
    // The global signature covers the 64 raw signature bytes followed by the comment's text,
    // without the "trusted comment: " label. Changing either one breaks it.
    std::string global_message = raw(signature) + comment;
    std::array<unsigned char, 64> global{};
    crypto_sign_detached(global.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), keys.sk.data());
    // Flipped after signing, so the file's own signature still verifies and only the trusted
    // comment fails.
    if (options.broken_global) global[10] ^= 1;
    std::string text =
        "untrusted comment: signature from minisign secret key\n" +
        b64(std::string(options.prehashed ? "ED" : "Ed") + raw(id) + raw(signature)) +
        "\ntrusted comment: " + comment + "\n" + b64(raw(global)) + "\n";
    return b64(text);
}

struct Route {
    // Not explicit, so that tests can write a route as a braced list such as {200, kNew}.
    Route(unsigned status_ = 200, std::string body_ = {}, bool chunked_ = false,
          std::string location_ = {})
        : status(status_),
          body(std::move(body_)),
          chunked(chunked_),
          location(std::move(location_)) {}
    unsigned status;
    std::string body;
    bool chunked;
    std::string location;
};

// A release server on a loopback port, run by its own thread and main context.
class ReleaseServer {
  public:
    // The thread builds its context, loop and server itself, then reports that it has started. The
    // constructor returns only after that, because url() needs the port and the destructor needs
    // the loop.
    ReleaseServer() {
        std::mutex ready_mutex;
        std::condition_variable ready;
        thread_ = std::thread([this, &ready_mutex, &ready] {
            context_ = g_main_context_new();
            // Has to come before the server starts listening: libsoup attaches its sources to the
            // thread's default context, and only this one is run by the loop below.
            g_main_context_push_thread_default(context_);
            loop_ = g_main_loop_new(context_, FALSE);
            server_ = soup_server_new(nullptr, nullptr);
            soup_server_add_handler(server_, nullptr, &ReleaseServer::serve, this, nullptr);
            GError* error = nullptr;
            // Port 0 lets the system choose a free port, so test programs running side by side do
            // not collide. The number chosen is read back from the server's address.
            soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
            GSList* uris = soup_server_get_uris(server_);
            port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
            g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
            {
                std::lock_guard lock(ready_mutex);
                started_ = true;
            }
            ready.notify_one();
            g_main_loop_run(loop_);
            g_object_unref(server_);
            g_main_loop_unref(loop_);
            g_main_context_pop_thread_default(context_);
            g_main_context_unref(context_);
        });
        std::unique_lock lock(ready_mutex);
        ready.wait(lock, [this] { return started_; });
    }
    ~ReleaseServer() {
        // The quit is queued in the server's context and runs only once the loop is turning.
        // Called directly from here, it could come before g_main_loop_run and be lost, and the
        // join would then wait forever.
        g_main_context_invoke(
            context_,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        // The thread still uses the members while it cleans up, so they may go only after it has
        // ended.
        thread_.join();
    }
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }
    void route(const std::string& path, Route route) {
        // Tests change routes from their own thread while the server thread reads them. A second
        // call for the same path replaces the first, which the loops over cases rely on.
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(route);
    }

  private:
    static void serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                      gpointer data) {
        // libsoup calls a plain function, so the object comes back through the data pointer given
        // when the handler was added.
        auto* self = static_cast<ReleaseServer*>(data);
        std::lock_guard lock(self->mutex_);
        auto found = self->routes_.find(path);
        if (found == self->routes_.end()) {
            soup_server_message_set_status(message, 404, nullptr);
            return;
        }
        const Route& route = found->second;
        soup_server_message_set_status(message, route.status, nullptr);
        auto* headers = soup_server_message_get_response_headers(message);
        if (!route.location.empty()) {
            soup_message_headers_replace(headers, "Location", route.location.c_str());
        }
        // Chunked answers carry no Content-Length, so the client cannot learn the size before the
        // bytes arrive.
        if (route.chunked) soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        // The body is copied because it is sent after this handler has released the lock, when the
        // route may already have been replaced.
        soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY,
                                         route.body.data(), route.body.size());
    }

    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    SoupServer* server_ = nullptr;
    bool started_ = false;
    unsigned port_ = 0;
    std::mutex mutex_;
    std::map<std::string, Route> routes_;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string kOld = "#!/bin/sh\necho old build\n";
// The literal is split after \x7f because E is a hex digit and would be read as part of the
// escape. The 3034 bytes exceed the 1000-byte cap used below and reach past the offsets 100 and
// 200 that tests alter.
const std::string kNew = std::string(
                             "\x7f"
                             "ELF new build with its own bytes ") +
                         std::string(3000, 'x');

// Gives each test its own folder with an old executable, its own keys and its own server. A test
// usually sets a route for the file, publishes a manifest, then takes an updater through check,
// download and install.
class UpdaterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep runs at the same time out of each other's folders.
        folder_ = fs::temp_directory_path() /
                  ("quillora-updater-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::ofstream(executable(), std::ios::binary) << kOld;
        ::chmod(executable().c_str(), 0755);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path executable() const { return folder_ / "quillora"; }

    void publish(const std::string& version, const std::string& file_url,
                 const std::string& signature) {
        // The signature travels inside the manifest, next to the file's address. Publishing again
        // replaces the manifest, so the next check sees only the latest one.
        shell::Json manifest = {
            {"version", version},
            {"notes", "Faster pens"},
            {"pub_date", "2026-12-01T00:00:00Z"},
            {"platforms", {{"linux-x86_64", {{"url", file_url}, {"signature", signature}}}}}};
        server_.route("/latest.json", {200, manifest.dump()});
    }

    // Each call gives a new updater without a found or downloaded update, at version 2.52.1. The
    // oversize cases pass a small cap.
    shell::Updater updater(std::uint64_t max_download = shell::kMaxUpdateDownload) {
        shell::UpdaterSettings settings;
        settings.endpoints = {server_.url("/latest.json")};
        settings.pubkey = keys_.pubkey();
        settings.current_version = "2.52.1";
        settings.executable = executable();
        settings.max_download = max_download;
        return shell::Updater(settings, shell::gtk::make_http_client());
    }

    // The folder holds the executable alone, with its old bytes.
    void expect_untouched() {
        EXPECT_EQ(read_file(executable()), kOld);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        // A leftover download would show here as a second name, so this also proves that refused
        // files are cleared away.
        EXPECT_THAT(names, ::testing::ElementsAre("quillora"));
    }

    fs::path folder_;
    Keys keys_;
    ReleaseServer server_;
};

TEST(UpdaterTransport, HttpsAnywherePlainHttpOnlyToLoopback) {
    struct Case {
        const char* url;
        bool allowed;
    };
    for (auto [url, allowed] : std::initializer_list<Case>{
             {"https://github.com/quillora/latest.json", true},
             {"http://127.0.0.1:8080/latest.json", true},
             {"http://127.3.4.5/latest.json", true},
             {"http://[::1]:9000/latest.json", true},
             {"http://example.com/latest.json", false},
             {"http://127.0.0.1.example.com/latest.json", false},
             {"http://localhost/latest.json", false},
             {"ftp://127.0.0.1/latest.json", false},
             {"file:///tmp/latest.json", false},
         }) {
        EXPECT_EQ(shell::check_update_transport(url).has_value(), allowed) << url;
    }
}

TEST(UpdaterVersions, OnlyAStrictlyNewerVersionCounts) {
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    // Parts compare as numbers, so 10.0.0 beats 9.99.99 and beta.10 beats beta.9, where text order
    // would say otherwise. A pre-release ranks below its release, and a leading v is ignored. A
    // candidate that is no version at all is not newer.
    for (auto [candidate, current, newer] : std::initializer_list<Case>{
             {"2.52.2", "2.52.1", true},
             {"2.53.0", "2.52.9", true},
             {"10.0.0", "9.99.99", true},
             {"v2.52.2", "2.52.1", true},
             {"2.52.1", "2.52.1", false},
             {"2.52.0", "2.52.1", false},
             {"2.52.1-beta.1", "2.52.1", false},
             {"2.52.1", "2.52.1-beta.1", true},
             {"2.52.1-beta.10", "2.52.1-beta.9", true},
             {"2.52", "2.52.1", false},
             {"latest", "2.52.1", false},
         }) {
        EXPECT_EQ(shell::is_newer_version(candidate, current), newer)
            << candidate << " vs " << current;
    }
}

TEST_F(UpdaterTest, AGoodUpdateInstallsWithItsProgress) {
    for (bool prehashed : {true, false}) {
        // The first round installs the new build, so the old one is written back before the second
        // signature form is tried.
        std::ofstream(executable(), std::ios::binary | std::ios::trunc) << kOld;
        server_.route("/quillora", {200, kNew});
        publish("2.53.0", server_.url("/quillora"), sign(keys_, kNew, {.prehashed = prehashed}));
        auto subject = updater();
        auto found = subject.check();
        ASSERT_TRUE(found) << found.error().display();
        // Two layers: the outer result says whether the check worked, the inner one whether it
        // found an update.
        ASSERT_TRUE(found->has_value());
        EXPECT_EQ((*found)->version, "2.53.0");
        EXPECT_EQ((*found)->current_version, "2.52.1");

        std::optional<std::uint64_t> total;
        std::uint64_t received = 0;
        // The first callback gets the announced length, the second the size of each chunk, which
        // adds up to the whole file.
        shell::DownloadProgress progress{[&](auto length) { total = length; },
                                         [&](std::size_t chunk) { received += chunk; }};
        auto downloaded = subject.download(progress);
        ASSERT_TRUE(downloaded) << downloaded.error().display();
        EXPECT_EQ(total, kNew.size());
        EXPECT_EQ(received, kNew.size());
        EXPECT_EQ(read_file(executable()), kOld) << "nothing is replaced before install";

        auto installed = subject.install();
        ASSERT_TRUE(installed) << installed.error().display();
        EXPECT_EQ(read_file(executable()), kNew);
        struct stat info {};
        ASSERT_EQ(::stat(executable().c_str(), &info), 0);
        // The new file must carry the old executable's mode, or the program could not be started
        // after the update.
        EXPECT_EQ(info.st_mode & 0777, 0755u);
        // One entry left means the downloaded file took the executable's place and no second copy
        // remains.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
    }
}

TEST_F(UpdaterTest, ADownloadClearsWhatAnUnfinishedOneLeft) {
    // Three names with the same prefix, of which only the first may go: a regular file ending in
    // six letters or digits. The notes file has a different ending, and the link has a fitting
    // name but is not a regular file.
    std::ofstream(folder_ / ".quillora-update-Ab12Cd") << "half a download";
    std::ofstream(folder_ / ".quillora-update-notes.txt") << "not ours";
    fs::create_symlink(executable(), folder_ / ".quillora-update-Zz9988");
    server_.route("/quillora", {200, kNew});
    publish("2.53.0", server_.url("/quillora"), sign(keys_, kNew, {}));
    auto subject = updater();
    ASSERT_TRUE(subject.check());
    auto downloaded = subject.download({});
    ASSERT_TRUE(downloaded) << downloaded.error().display();
    EXPECT_FALSE(fs::exists(folder_ / ".quillora-update-Ab12Cd"));
    EXPECT_TRUE(fs::exists(folder_ / ".quillora-update-notes.txt"));
    EXPECT_TRUE(fs::is_symlink(folder_ / ".quillora-update-Zz9988"));
    // No expect_untouched here: the two kept entries and the new download are still in the folder.
    EXPECT_EQ(read_file(executable()), kOld);
}

// Each case spoils one thing and leaves the rest valid, so the expected message shows which check
// refused it.
TEST_F(UpdaterTest, RefusedDownloadsReplaceNothing) {
    struct Case {
        const char* name;
        SignOptions sign;
        bool tamper = false;
        std::uint64_t max_download = shell::kMaxUpdateDownload;
        bool chunked = false;
        bool redirect_to_plain_http = false;
        const char* message;
    };
    // The size cap is tried twice because an announced length can be refused up front, while a
    // chunked body has to be counted as it arrives.
    const Case cases[] = {
        {"tampered file",
         {},
         true,
         shell::kMaxUpdateDownload,
         false,
         false,
         "Update signature does not match the downloaded file"},
        {"wrong key id",
         {.foreign_key_id = true},
         false,
         shell::kMaxUpdateDownload,
         false,
         false,
         "not with the trusted key"},
        {"bad global signature",
         {.broken_global = true},
         false,
         shell::kMaxUpdateDownload,
         false,
         false,
         "Update signature's trusted comment is not signed by the trusted key"},
        {"oversized, length announced",
         {},
         false,
         1000,
         false,
         false,
         "Update download is larger than the 1000 bytes allowed"},
        {"oversized, chunked",
         {},
         false,
         1000,
         true,
         false,
         "Update download is larger than the 1000 bytes allowed"},
        {"redirected to plain http elsewhere",
         {},
         false,
         shell::kMaxUpdateDownload,
         false,
         true,
         "Refusing plain http to example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string served = kNew;
        // One flipped bit keeps the length the same, and the signature below is still made over
        // the unchanged kNew.
        if (c.tamper) served[100] ^= 1;
        server_.route("/quillora", {200, served, c.chunked});
        // The first address is on loopback and allowed, so this case passes only if the redirect's
        // target is checked as well.
        server_.route("/moved", {302, "", false, "http://example.com/quillora"});
        publish("2.53.0", server_.url(c.redirect_to_plain_http ? "/moved" : "/quillora"),
                sign(keys_, kNew, c.sign));
        auto subject = updater(c.max_download);
        auto found = subject.check();
        // The check succeeds in all these cases, even with a bad signature: that is judged only at
        // download.
        ASSERT_TRUE(found && found->has_value());
        auto downloaded = subject.download({});
        ASSERT_FALSE(downloaded);
        EXPECT_THAT(downloaded.error().display(), HasSubstr(c.message));
        auto installed = subject.install();
        ASSERT_FALSE(installed);
        // A refused download must not stay pending, so install finds nothing to work on.
        EXPECT_EQ(installed.error().display(), "No downloaded update to install");
        expect_untouched();
    }
}

TEST_F(UpdaterTest, AnOlderOrEqualReleaseIsNoUpdate) {
    server_.route("/quillora", {200, kNew});
    for (const char* version : {"2.52.1", "2.52.0", "1.0.0"}) {
        // The file and signature are good, so the version alone decides.
        publish(version, server_.url("/quillora"), sign(keys_, kNew));
        auto subject = updater();
        auto found = subject.check();
        ASSERT_TRUE(found) << found.error().display();
        EXPECT_FALSE(found->has_value()) << version;
        auto downloaded = subject.download({});
        ASSERT_FALSE(downloaded);
        // Without a found update, download reports an error and does not fetch the file that is on
        // offer.
        EXPECT_EQ(downloaded.error().display(), "No update to download");
    }
    expect_untouched();
}

TEST_F(UpdaterTest, APlainHttpManifestOffLoopbackIsRefused) {
    // Built by hand because updater() points at the loopback server, which plain http may reach.
    shell::UpdaterSettings settings;
    settings.endpoints = {"http://example.com/latest.json"};
    settings.pubkey = keys_.pubkey();
    settings.current_version = "2.52.1";
    settings.executable = executable();
    shell::Updater subject(settings, shell::gtk::make_http_client());
    auto found = subject.check();
    ASSERT_FALSE(found);
    // The text shows that the address was refused, and not that a connection failed.
    EXPECT_THAT(found.error().display(), HasSubstr("Refusing plain http to example.com"));
    expect_untouched();
}

TEST_F(UpdaterTest, InstallVerifiesTheBytesItRenames) {
    server_.route("/quillora", {200, kNew});
    publish("2.53.0", server_.url("/quillora"), sign(keys_, kNew));
    auto subject = updater();
    ASSERT_TRUE(subject.check());
    ASSERT_TRUE(subject.download({}));
    // Something changes the downloaded file between download and install.
    for (const auto& entry : fs::directory_iterator(folder_)) {
        // The only other file is the pending download, so the test need not know its name.
        if (entry.path().filename() == "quillora") continue;
        // Opening for both reading and writing keeps the content; output alone would empty the
        // file.
        std::fstream file(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
        // Byte 200 is one of the x characters, so the content changes but the length does not, and
        // only verifying the signature again can notice.
        file.seekp(200);
        file.put('!');
    }
    auto installed = subject.install();
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().display(), "Update signature does not match the downloaded file");
    // The failed install has to remove the altered download as well as leave the old program in
    // place.
    expect_untouched();
}

}  // namespace
