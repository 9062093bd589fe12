#pragma once

#include <utility>

#include <tl/expected.hpp>

#include "base/error.hpp"

namespace base {

// Every fallible operation that crosses a module returns this. A module may name a
// structured error of its own where its callers branch on the failure.
template <class T, class E = AppError>
using Result = tl::expected<T, E>;

// A failed result of any value type.
inline tl::unexpected<AppError> fail(AppError error) {
    return tl::unexpected(std::move(error));
}

namespace detail {
template <class T, class E>
T take_value(tl::expected<T, E>&& result) {
    return std::move(*result);
}
template <class E>
void take_value(tl::expected<void, E>&&) {}
}  // namespace detail

}  // namespace base

// Passes a failure up to the caller in one token and otherwise yields the value:
//   auto text = QUILLORA_TRY(read_text(path));
// The enclosing function returns a Result with the same error type.
#define QUILLORA_TRY(...)                                                    \
    ({                                                                       \
        auto quillora_try_result = (__VA_ARGS__);                            \
        if (!quillora_try_result) {                                          \
            return ::tl::unexpected(std::move(quillora_try_result).error()); \
        }                                                                    \
        ::base::detail::take_value(std::move(quillora_try_result));          \
    })
