#pragma once

#include <string>

#include "base/json_reader.hpp"
#include "base/result.hpp"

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

base::Result<SelectionRect> read_selection_rect(const base::json::Value& value);
base::Result<SampleRegionRequest> read_sample_region_request(const base::json::Value& value);

}  // namespace commands
