#include "commands/records.hpp"

#include <array>
#include <variant>

#include <fmt/format.h>

namespace commands {
namespace {

using config::json::Value;
using Kind = Value::Kind;
using Field = std::variant<double*, bool*>;

struct Named {
    std::string_view key;
    Field field;
};

tl::expected<void, std::string> read_field(const Value& value, const Field& field) {
    if (auto* number = std::get_if<double*>(&field)) {
        if (!value.is_number()) {
            return tl::unexpected(
                fmt::format("invalid type: {}, expected f64", config::json::describe(value)));
        }
        **number = value.as_f64();
        return {};
    }
    if (value.kind != Kind::Bool) {
        return tl::unexpected(
            fmt::format("invalid type: {}, expected a boolean", config::json::describe(value)));
    }
    *std::get<bool*>(field) = value.boolean;
    return {};
}

// Every field is required.
template <std::size_t N>
tl::expected<void, std::string> read_record(const Value& value, std::string_view name,
                                            const std::array<Named, N>& fields) {
    std::array<bool, N> seen{};
    if (value.kind == Kind::Object) {
        for (const auto& member : value.members) {
            std::size_t index = 0;
            while (index < N && fields[index].key != member.key) ++index;
            if (index == N) continue;
            if (seen[index]) return tl::unexpected(fmt::format("duplicate field `{}`", member.key));
            if (auto read = read_field(member.value, fields[index].field); !read) return read;
            seen[index] = true;
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i]) return tl::unexpected(fmt::format("missing field `{}`", fields[i].key));
        }
        return {};
    }
    if (value.kind == Kind::Array) {
        if (value.items.size() != N) {
            return tl::unexpected(
                fmt::format("invalid length {}, expected struct {} with {} elements",
                            value.items.size(), name, N));
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (auto read = read_field(value.items[i], fields[i].field); !read) return read;
        }
        return {};
    }
    return tl::unexpected(
        fmt::format("invalid type: {}, expected struct {}", config::json::describe(value), name));
}

}  // namespace

tl::expected<SelectionRect, std::string> read_selection_rect(const Value& value) {
    SelectionRect rect;
    std::array<Named, 4> fields = {
        {{"x", &rect.x}, {"y", &rect.y}, {"width", &rect.width}, {"height", &rect.height}}};
    if (auto read = read_record(value, "SelectionRect", fields); !read) {
        return tl::unexpected(read.error());
    }
    return rect;
}

tl::expected<SampleRegionRequest, std::string> read_sample_region_request(const Value& value) {
    SampleRegionRequest request;
    std::array<Named, 7> fields = {{{"x", &request.x},
                                    {"y", &request.y},
                                    {"width", &request.width},
                                    {"height", &request.height},
                                    {"viewportWidth", &request.viewport_width},
                                    {"viewportHeight", &request.viewport_height},
                                    {"allowHide", &request.allow_hide}}};
    if (auto read = read_record(value, "SampleRegionRequest", fields); !read) {
        return tl::unexpected(read.error());
    }
    return request;
}

}  // namespace commands
