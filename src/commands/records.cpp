/*
 * Reads records of numbers and booleans from page arguments. Each public reader makes a local
 * record and a table that pairs keys with pointers into it; read_record walks the JSON object or
 * array and read_field writes through the pointers. The record is returned only after the walk
 * succeeds, so a half-filled one never reaches the caller.
 */
#include "commands/records.hpp"

#include <array>
#include <variant>

#include <fmt/format.h>

namespace commands {
namespace {

using base::json::Value;
using Kind = Value::Kind;
using Field = std::variant<double*, bool*>;

tl::unexpected<base::AppError> fail(std::string text) {
    return base::fail(base::AppError::other(std::move(text)));
}

// The pointer in the field leads into a record owned by the caller, which must outlive the
// reading.
struct Named {
    std::string_view key;
    Field field;
};

// The pointer's type decides what is accepted. Nothing is converted to a boolean: a 1 sent for one
// is refused.
base::Result<void> read_field(const Value& value, const Field& field) {
    if (auto* number = std::get_if<double*>(&field)) {
        if (!value.is_number()) {
            return fail(fmt::format("invalid type: {}, expected f64", base::json::describe(value)));
        }
        **number = value.as_f64();
        return {};
    }
    if (value.kind != Kind::Bool) {
        return fail(
            fmt::format("invalid type: {}, expected a boolean", base::json::describe(value)));
    }
    *std::get<bool*>(field) = value.boolean;
    return {};
}

// Every field is required.
template <std::size_t N>
base::Result<void> read_record(const Value& value, std::string_view name,
                               const std::array<Named, N>& fields) {
    std::array<bool, N> seen{};
    if (value.kind == Kind::Object) {
        for (const auto& member : value.members) {
            std::size_t index = 0;
            while (index < N && fields[index].key != member.key) ++index;
            // Unknown keys are skipped, whatever their value and however often they occur.
            if (index == N) continue;
            // A known key may come once, even if the repeated value is the same.
            if (seen[index]) return fail(fmt::format("duplicate field `{}`", member.key));
            if (auto read = read_field(member.value, fields[index].field); !read) return read;
            seen[index] = true;
        }
        // The first gap in table order is reported: an object with just "x" and "width" fails with
        // "y", though "height" is missing too.
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i]) return fail(fmt::format("missing field `{}`", fields[i].key));
        }
        return {};
    }
    if (value.kind == Kind::Array) {
        // The length must match exactly: three items for a SelectionRect fail with "invalid length
        // 3, expected struct SelectionRect with 4 elements".
        if (value.items.size() != N) {
            return fail(fmt::format("invalid length {}, expected struct {} with {} elements",
                                    value.items.size(), name, N));
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (auto read = read_field(value.items[i], fields[i].field); !read) return read;
        }
        return {};
    }
    return fail(
        fmt::format("invalid type: {}, expected struct {}", base::json::describe(value), name));
}

}  // namespace

// Types are checked, ranges are not: a negative width is returned as sent.
base::Result<SelectionRect> read_selection_rect(const Value& value) {
    SelectionRect rect;
    // The table's order is also the order of the array form: [10, 20, 300, 200] sets x, y, width
    // and height in turn. Moving a row changes what such arrays mean.
    std::array<Named, 4> fields = {
        {{"x", &rect.x}, {"y", &rect.y}, {"width", &rect.width}, {"height", &rect.height}}};
    if (auto read = read_record(value, "SelectionRect", fields); !read) {
        return tl::unexpected(std::move(read.error()));
    }
    return rect;
}

base::Result<SampleRegionRequest> read_sample_region_request(const Value& value) {
    SampleRegionRequest request;
    // In the array form the seventh item must be the boolean, after six numbers.
    std::array<Named, 7> fields = {{{"x", &request.x},
                                    {"y", &request.y},
                                    {"width", &request.width},
                                    {"height", &request.height},
                                    {"viewportWidth", &request.viewport_width},
                                    {"viewportHeight", &request.viewport_height},
                                    {"allowHide", &request.allow_hide}}};
    if (auto read = read_record(value, "SampleRegionRequest", fields); !read) {
        return tl::unexpected(std::move(read.error()));
    }
    return request;
}

}  // namespace commands
