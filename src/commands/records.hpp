#pragma once

#include <string>

#include <tl/expected.hpp>

#include "config/json_reader.hpp"

// Records that commands read from page arguments: an object with the record's keys
// (a repeated key refused) or an array of its fields in declaration order.
namespace commands {

struct SelectionRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct SampleRegionRequest {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double viewport_width = 0;
    double viewport_height = 0;
    bool allow_hide = false;
};

tl::expected<SelectionRect, std::string> read_selection_rect(const config::json::Value& value);
tl::expected<SampleRegionRequest, std::string> read_sample_region_request(
    const config::json::Value& value);

}  // namespace commands
