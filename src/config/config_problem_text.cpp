// The reasons of a failed read of config.txt as the tool words them; apart from
// the reader, so that what reads the file needs none of the tool's texts.
#include <cstring>
#include <string>
#include <string_view>

#include "src/config/parse_vardel_config.h"
#include "src/text/texts.h"

namespace tidlist {
namespace {

// The name of a config.txt value in the reasons of a failed read.
std::string field_name(const ConfigProblem& problem) {
  switch (problem.field) {
    case ConfigField::kVCount:
      return std::string(texts::kFieldVCount);
    case ConfigField::kTimer0:
      return std::string(texts::kFieldTimer0);
    case ConfigField::kTimer0Drift:
      return std::string(texts::kFieldTimer0Drift);
    case ConfigField::kTimer0Frequent:
      return std::string(texts::kFieldTimer0Frequent);
    case ConfigField::kGxStat:
      return std::string(texts::kFieldGxStat);
    case ConfigField::kFrame:
      return std::string(texts::kFieldFrame);
    case ConfigField::kMac:
      return problem.mac_piece != 0 ? texts::mac_piece_name(problem.mac_piece)
                                    : std::string(texts::kFieldMac);
    case ConfigField::kVersion:
      return std::string(texts::kFieldVersion);
    case ConfigField::kNazoBase:
      return std::string(texts::kFieldNazo);
  }
  return {};
}

// A fixed text as a line.
std::string line_of(std::string_view text) { return std::string(text) + "\n"; }

}  // namespace

std::string config_problem_text(const ConfigProblem& problem) {
  using Kind = ConfigProblem::Kind;
  switch (problem.kind) {
    case Kind::kNone:
    case Kind::kMissing:
      return {};
    case Kind::kNotRegular:
      return line_of(texts::kConfigNotRegularFile);
    case Kind::kReadFailed:
      return line_of(texts::kConfigReadBrokenOff);
    case Kind::kNoWords:
      return line_of(texts::kConfigNoValues);
    case Kind::kMacPieces:
      return line_of(texts::kConfigMacPieces);
    case Kind::kOpenFailed:
      return texts::config_open_failed(std::strerror(problem.error));
    case Kind::kTooLarge:
      return texts::config_too_large(problem.size, ParseVardelConfig::kMaxConfigBytes);
    case Kind::kMissingValue:
      return texts::config_value_missing(field_name(problem));
    case Kind::kNotANumber:
      return texts::config_value_not_hex(field_name(problem));
    case Kind::kOutOfRange:
      return texts::config_value_too_large(field_name(problem), problem.limit);
  }
  return {};
}

}  // namespace tidlist
