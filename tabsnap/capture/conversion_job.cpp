#include "tabsnap/capture/conversion_job.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace tabsnap {

int capture_threads(int wanted) {
  if (wanted > 0) return wanted;
  unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

ConversionJob::ConversionJob(const RecordPlan& plan, std::size_t max_chars)
    : plan_(plan), max_chars_(max_chars), max_records_(std::max<std::size_t>(1, kRecordBytes / plan.record_length)) {}

void ConversionJob::work(const platform::LineBytes& lines, Result& result) const {
  if (!result.records) result.records.reset(new char[max_records_ * plan_.record_length + dbf::TableWriter::kRecordSpare]);
  result.losses = LossCounts{};
  result.rest = lines;
  result.count = convert_lines(plan_, result.rest, max_chars_, result.records.get(), max_records_, result.losses);
}

LossCounts ConversionJob::losses_of_first(const platform::LineBytes& lines, std::size_t count) const {
  LossCounts losses;
  platform::LineBytes taken = lines;
  std::vector<char> scratch(count * plan_.record_length + dbf::TableWriter::kRecordSpare);
  convert_lines(plan_, taken, max_chars_, scratch.data(), count, losses);
  return losses;
}

dbf::Status add_block(dbf::TableWriter& table, const ConversionRing& ring, const ConversionRing::Block& block,
                      LossCounts& losses) {
  std::size_t added = 0;
  const ConversionJob::Result& converted = block.result;
  dbf::Status status = table.add_records(converted.records.get(), converted.count, added);
  losses += status == dbf::Status::Ok ? converted.losses : ring.job().losses_of_first(block.lines, added);
  return status;
}

}  // namespace tabsnap
