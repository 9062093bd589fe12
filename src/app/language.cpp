/*
 * Decides whether the native interface speaks Chinese, from the stored locale or else the
 * environment, and publishes the answer in a shared atomic flag.
 */
#include "app/language.hpp"

#include <cstdlib>

#include "base/file_ops.hpp"
#include "base/text.hpp"

namespace app {
namespace {

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !base::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

// Case-sensitive prefix test: "zh_CN" and "zh-Hant" match, "ZH" does not.
bool begins_zh(const std::string& text) {
    return text.size() >= 2 && text.compare(0, 2, "zh") == 0;
}

}  // namespace

LanguageEnvironment language_environment() {
    return LanguageEnvironment{env_text("LANG"), env_text("LANGUAGE"), env_text("LC_ALL"),
                               env_text("LC_MESSAGES")};
}

bool native_language_is_chinese(const std::optional<std::string>& locale,
                                const LanguageEnvironment& environment) {
    // A stored locale is final: "en" gives false whatever the environment says.
    if (locale) return begins_zh(*locale);
    const auto& candidate = environment.lang ? environment.lang : environment.language;
    // Only a match ends the search here. With LANG "en_US" and LC_ALL "zh_CN", the loop below
    // still answers true.
    if (candidate && begins_zh(*candidate)) return true;
    // The system's own choice: the first message locale that is set.
    for (const auto* system : {&environment.lc_all, &environment.lc_messages}) {
        if (*system && !(*system)->empty()) return begins_zh(**system);
    }
    return false;
}

void decide_native_language(const std::optional<std::string>& locale) {
    UI_LANGUAGE_IS_CHINESE.store(native_language_is_chinese(locale, language_environment()));
}

}  // namespace app
