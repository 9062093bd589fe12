// Text becomes numbers under a comma-decimal locale exactly as under "C": the GTK start
// sets the process locale from the environment before the configuration is read.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/json_reader.hpp"
#include "config/file.hpp"
#include "config/reader.hpp"
#include "config/writer.hpp"
#include "diagnostics/store.hpp"
#include "log_capture.hpp"

namespace fs = std::filesystem;

namespace {

std::string golden(const std::string& name) {
    return slurp(fs::path(QUILLORA_TEST_DATA) / name);
}

// German number formatting for one test. The build makes the locale itself, so the
// test never depends on what the machine has installed.
class CommaLocale : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            ::setenv("LOCPATH", QUILLORA_TEST_LOCALES, 1);
            ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
                << "no de_DE.UTF-8 locale, also not in " << QUILLORA_TEST_LOCALES;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 2.5);
        ASSERT_STREQ(text, "2,5") << "the locale does not write a decimal comma";
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
    }

    // Runs a step as the "C" locale sees numbers, for a reference value.
    template <class F>
    auto in_c_locale(F step) {
        std::setlocale(LC_NUMERIC, "C");
        auto value = step();
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        return value;
    }

    TempDir dir;
};

TEST_F(CommaLocale, JsonNumbersAreReadWhole) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"22.5", 22.5},
        {"2.5", 2.5},
        {"100.75", 100.75},
        {"-3.25", -3.25},
        {"0.1", 0.1},
        {"1e21", 1e21},
        {"2.5E-3", 2.5e-3},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"18446744073709551616", 18446744073709551616.0},  // past 64 bits
        {"1e-400", 0.0},
    };
    for (const auto& c : cases) {
        auto value = base::json::parse(c.text);
        ASSERT_TRUE(value) << c.text << ": " << value.error().display();
        EXPECT_EQ(value->kind, base::json::Value::Kind::Float) << c.text;
        EXPECT_EQ(value->float_value, c.value) << c.text;
    }
    auto negative_zero = base::json::parse("-1e-400");
    ASSERT_TRUE(negative_zero);
    EXPECT_TRUE(std::signbit(negative_zero->float_value));
    auto whole = base::json::parse("-42");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->signed_value, -42);
    auto huge = base::json::parse("[1e400]");
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().display(), "number out of range at line 1 column 6");
}

TEST_F(CommaLocale, TheConfigurationRoundTripsExactly) {
    // The full golden file reads back and is written out byte for byte.
    const fs::path full = fs::path(QUILLORA_TEST_DATA) / "config_full.json";
    auto loaded = config::load_config_file(full);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->general.angle_snap_step, 22.5);
    ASSERT_TRUE(loaded->ui.toolbar_position);
    EXPECT_EQ(loaded->ui.toolbar_position->top, -3.25);
    EXPECT_EQ(*loaded, in_c_locale([&] { return *config::load_config_file(full); }));
    auto written = config::app_config_to_file_text(*loaded);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, golden("config_full.json"));

    // A width, a snap step and a position with fractions, as the settings page saves them.
    const std::string text =
        R"({"configVersion":2,"general":{"angleSnapStep":22.5,"lineWidths":{"stroke":2.5}},)"
        R"("ui":{"toolbarPosition":{"left":100.75,"top":0.5}}})";
    auto parsed = config::parse_app_config(text);
    ASSERT_TRUE(parsed) << parsed.error().display();
    EXPECT_EQ(parsed->general.angle_snap_step, 22.5);
    EXPECT_EQ(parsed->general.line_widths.stroke, 251u);
    EXPECT_EQ(parsed->ui.toolbar_position->left, 100.75);
    EXPECT_EQ(*parsed, in_c_locale([&] { return *config::parse_app_config(text); }));
}

TEST_F(CommaLocale, StartUpRecoveryWritesTheBackupBackExactly) {
    LogCapture log{dir / "logs"};
    const fs::path primary = dir / "config/config.json";
    fs::create_directories(primary.parent_path());
    std::ofstream(primary, std::ios::binary) << "{broken";
    std::ofstream(config::backup_path(primary), std::ios::binary) << golden("config_full.json");
    auto config = config::load_startup_config({primary, {}, 1700000000});
    EXPECT_EQ(config.general.angle_snap_step, 22.5);
    EXPECT_EQ(
        config, in_c_locale([] {
            return *config::load_config_file(fs::path(QUILLORA_TEST_DATA) / "config_full.json");
        }));
    // What the recovery put back on disk carries the same fractions.
    EXPECT_EQ(slurp(primary), golden("config_full.json"));
}

TEST_F(CommaLocale, DiagnosticEventsKeepTheirFractions) {
    auto event = diagnostics::event_from_json_text(
        R"({"ts":1,"level":"info","category":"ui","message":"m","detail":{"scale":1.5,"x":-0.25}})");
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->detail);
    EXPECT_EQ((*event->detail)["scale"].get<double>(), 1.5);
    EXPECT_EQ(
        diagnostics::event_to_line(*event),
        R"({"ts":1,"level":"info","category":"ui","message":"m","detail":{"scale":1.5,"x":-0.25}})");
}

}  // namespace
