#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "config/language.hpp"

namespace app {

using config::UI_LANGUAGE_IS_CHINESE;

struct LanguageEnvironment {
    std::optional<std::string> lang = {};         // LANG, when set and valid text
    std::optional<std::string> language = {};     // LANGUAGE, when set and valid text
    std::optional<std::string> lc_all = {};       // LC_ALL
    std::optional<std::string> lc_messages = {};  // LC_MESSAGES
};
LanguageEnvironment language_environment();

// The stored locale, else LANG (or LANGUAGE when LANG cannot be read), else the
// system's message locale (LC_ALL, then LC_MESSAGES).
bool native_language_is_chinese(const std::optional<std::string>& locale,
                                const LanguageEnvironment& environment);
void decide_native_language(const std::optional<std::string>& locale);

}  // namespace app
