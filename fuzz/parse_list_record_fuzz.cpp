// Feeds arbitrary bytes to the reader of the list's record (result_params.txt)
// as the file's text and checks what it accepts: values within their ranges,
// and a record that the writer's text gives back unchanged, so that whatever
// the reader takes is a record the tool itself could have written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_require.h"
#include "src/results/list_record.h"
#include "src/results/result_file.h"
#include "src/text/texts.h"

using tidlist::fuzz::require;

namespace {

// The invariants of one text's record, when it has one.
void check(std::string_view text) {
  const std::optional<tidlist::ListRecord> record = tidlist::parse_list_record(text);
  require(tidlist::parse_list_record(text) == record, "reading is repeatable");
  if (!record) return;
  require(text.substr(0, 21) == "tidlist-list-record 2", "the version line comes first");
  require(record->lower_second <= record->upper_second && record->upper_second <= 99,
          "seconds 0-99, the lower at most the upper");
  require(record->no_count_limit <= 9, "No limit 0-9");
  require(!record->drift_considered || record->timer0_drift != record->timer0_frequent,
          "a drift considered is another Timer0 value");
  const std::string written = tidlist::format_list_record(*record);
  for (const char c : written) require(static_cast<unsigned char>(c) < 0x80, "written as ASCII");
  require(tidlist::parse_list_record(written) == record, "the written text reads back the same");
}

}  // namespace

// The input as it is, and sealed with the record's own checksum line as the
// tool writes it, so that its fields are read too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text);
  std::string sealed(text);
  sealed +=
      tidlist::texts::format_text("record_checksum=%016llx\r\n",
                                  static_cast<unsigned long long>(tidlist::content_checksum(text)));
  check(sealed);
  return 0;
}
