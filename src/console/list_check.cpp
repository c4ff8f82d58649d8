/*
 * Compares the boot parameters in config.txt with those the list was made for and, when they
 * differ, asks whether to make the list anew. config_differences() turns each mismatch into a
 * label; check_list_against_config() prints the labels, reads one line from the shared input and
 * maps it to a ListCheck. A configuration that cannot be loaded counts as no difference, so the
 * list is kept without a question.
 */
#include "src/console/list_check.h"

#include <string>

#include "src/console/input.h"
#include "src/platform/terminal.h"
#include "src/text/char_class.h"
#include "src/text/texts.h"

namespace tidlist {
namespace {

bool timer0_differs(const ParseVardelConfig& config, const ListRecord& record) {
  if (config.has_one_timer0()) {
    // One value does not say which of the list's two it stands for, so matching either is enough:
    // c79 agrees with a list made for c79 and c7a.
    const uint32_t value = config.timer0_frequent;
    return value != record.timer0_frequent && value != record.timer0_drift;
  }
  return config.timer0_frequent != record.timer0_frequent ||
         (record.drift_considered && config.timer0_shifted != record.timer0_drift);
}

// `line` without the blanks around it.
std::string_view trimmed(std::string_view line) {
  while (!line.empty() && is_blank(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
  while (!line.empty() && is_blank(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
  return line;
}

}  // namespace

std::vector<std::string_view> config_differences(const ParseVardelConfig& config,
                                                 const ListRecord& record) {
  std::vector<std::string_view> labels;
  if (!config.is_bw1()) return labels;
  if (config.nazo != record.nazo) labels.push_back(texts::kLabelNazo);
  if (config.mac != record.mac) labels.push_back(texts::kLabelMac);
  if (config.vcount != record.vcount) labels.push_back(texts::kLabelVCount);
  if (timer0_differs(config, record)) labels.push_back(texts::kLabelTimer0);
  if (config.frame != record.frame) labels.push_back(texts::kLabelFrame);
  if (config.gxstat != record.gxstat) labels.push_back(texts::kLabelGxStat);
  return labels;
}

ListCheck check_list_against_config(const ListRecord& record) {
  ParseVardelConfig config;
  if (!config.load_config()) return ListCheck::kKeep;
  const std::vector<std::string_view> differences = config_differences(config, record);
  if (differences.empty()) return ListCheck::kKeep;
  terminal::message(texts::config_differs(differences));
  terminal::write(texts::kRemakeQuestion);
  const input::LineRead read = input::read_line();
  // Kept apart from an empty line, which means keep: here no later question could be answered
  // either.
  if (read.status == input::ReadStatus::kEndOfInput) return ListCheck::kEndOfInput;
  const std::string_view answer = trimmed(read.line);
  return answer == "Y" || answer == "y" ? ListCheck::kRemake : ListCheck::kKeep;
}

}  // namespace tidlist
