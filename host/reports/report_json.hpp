#pragma once
// The JSON texts of the queue's records: compact, keys in their fixed order, every key written
// (absent optional fields as null). Reading is strict: a repeated key, a missing required key,
// a wrong type or a number outside the field's width makes the whole text unreadable.
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "reports/report.hpp"

namespace tw::reports {

Json report_to_json(const Report& report);
std::string write_report_json(const Report& report);
std::string write_queued_json(const Queued& queued);
std::string write_caps_json(const Caps& caps);

Result<Queued> read_queued(std::string_view text);
Result<Report> read_report(std::string_view text);
Result<Caps> read_caps(std::string_view text);

// Typed reads from an already parsed value.
Result<Report> report_from_json(const Json& value);
Result<std::vector<Attachment>> read_attachments(const Json& value);

// The compact text of any value, invalid UTF-8 replaced rather than refused.
std::string compact_json(const nlohmann::json& value);
std::string compact_json(const Json& value);

}  // namespace tw::reports
