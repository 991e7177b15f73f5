/*
 * Converts picture areas to 4:2:0 planes, sharing large jobs between the calling thread and
 * workers that live as long as the object. Convert fills job_, then raises generation_ under the
 * mutex to hand it over; the caller takes band 0 and waits for pending_ to reach zero. Bands write
 * separate rows and have their own colour tables, so the conversion itself needs no lock. Since
 * there is one job_, calls to Convert must not overlap.
 */
#include "record/yuv420.h"

#include <algorithm>
#include <chrono>

#include "os/os.h"

YuvConverter::YuvConverter() {
  const int usable = OsProcessorCount();
  // Sized before the first thread starts and not changed afterwards, as the workers hold
  // references into it. Eight processors give four tables and three workers, band 0 being the
  // caller's.
  tables_.resize(static_cast<size_t>(std::clamp(usable, 1, kMaxBands)));
  for (int band = 1; band < static_cast<int>(tables_.size()); ++band)
    workers_.emplace_back([this, band] { Work(band); });
}

YuvConverter::~YuvConverter() {
  {
    // Without the lock, a worker that has just tested the condition but is not yet asleep could
    // miss the wake-up, and join would hang.
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void YuvConverter::Convert(const uint32_t* argb, int width, const std::vector<PictureRect>& areas,
                           uint8_t* luma, uint8_t* blue, uint8_t* red) {
  if (areas.empty() || StopSignal) return;  // after a stop no frame is sent on
  int64_t pixels = 0;
  int top = areas.front().y, bottom = 0;
  for (const PictureRect& area : areas) {
    pixels += int64_t{std::max(area.width, 0)} * std::max(area.height, 0);
    top = std::min(top, area.y);
    bottom = std::max(bottom, area.y + area.height);
  }
  // An area of rows 5 to 8 widens to top 4 and bottom 10, so the picture and planes must hold the
  // even bounds.
  job_ = {argb, width, &areas, top & ~1, (bottom + 1) & ~1, luma, blue, red};
  // 640 x 480 is 307,200 pixels and gives 1 + 2 = 3 bands; 1440 x 1080 would give 12 and is held
  // to the number of tables.
  const int bands =
      static_cast<int>(std::clamp<int64_t>(1 + pixels / kBandPixels, 1, static_cast<int64_t>(tables_.size())));
  if (bands == 1) {  // a few pixels, the dots of a dot curve at a small size: no thread is woken
    ConvertBand(0, 1);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    bands_ = bands;
    ++generation_;
    pending_ = bands - 1;
  }
  start_.notify_all();
  ConvertBand(0, bands);
  // A stop signal ends the wait too: the program then ends, and the destructor waits for the bands.
  std::unique_lock lock(mutex_);
  while (!done_.wait_for(lock, std::chrono::milliseconds(10), [this] { return pending_ == 0; }))
    if (StopSignal) return;
}

void YuvConverter::Work(int band) {
  uint64_t seen = 0;
  for (;;) {
    int bands;
    {
      std::unique_lock lock(mutex_);
      start_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      bands = bands_;
    }
    // This worker is not counted in pending_, so Convert does not wait for it and it must leave
    // job_ alone.
    if (band >= bands) continue;  // an area too small for this band
    ConvertBand(band, bands);
    const std::lock_guard lock(mutex_);
    if (--pending_ == 0) done_.notify_one();
  }
}

void YuvConverter::ConvertBand(int band, int bands) {
  const Job& job = job_;
  // Bands are cut between row pairs because two rows share one chroma row. With top 4, bottom 18
  // and 3 bands, the 7 pairs split into rows 4-7, 8-11 and 12-17, without gap or overlap.
  const int pairs = (job.bottom - job.top) / 2;
  const int first = job.top + 2 * (pairs * band / bands);
  const int last = job.top + 2 * (pairs * (band + 1) / bands);
  Table& table = tables_[static_cast<size_t>(band)];
  for (const PictureRect& area : *job.areas) {
    const int left = area.x & ~1, right = (area.x + area.width + 1) & ~1;
    const int bottom = std::min(last, (area.y + area.height + 1) & ~1);
    for (int y = std::max(first, area.y & ~1); y < bottom; y += 2) ConvertRowPair(table, y, left, right);
  }
}

void YuvConverter::ConvertRowPair(Table& table, int y, int left, int right) {
  const Job& job = job_;
  const int width = job.width;
  const uint32_t* upper = job.argb + static_cast<size_t>(y) * width;
  const uint32_t* lower = upper + width;
  uint8_t* luma_upper = job.luma + static_cast<size_t>(y) * width;
  uint8_t* luma_lower = luma_upper + width;
  uint8_t* blue = job.blue + static_cast<size_t>(y / 2) * static_cast<size_t>(width / 2);
  uint8_t* red = job.red + static_cast<size_t>(y / 2) * static_cast<size_t>(width / 2);
  const Entry* entry = &table[0];
  for (int x = left; x < right; x += 2) {
    const uint32_t colour = upper[x];
    if (upper[x + 1] == colour && lower[x] == colour && lower[x + 1] == colour) {
      if (entry->colour != colour) entry = &Of(table, colour);
      luma_upper[x] = luma_upper[x + 1] = luma_lower[x] = luma_lower[x + 1] = entry->luma;
      blue[x / 2] = entry->blue;
      red[x / 2] = entry->red;
      continue;
    }
    int sum_r = 0, sum_g = 0, sum_b = 0;
    for (const auto& [row, out] : {std::pair{upper, luma_upper}, std::pair{lower, luma_lower}})
      for (int i = x; i < x + 2; ++i) {
        const int r = Red(row[i]), g = Green(row[i]), b = Blue(row[i]);
        out[i] = Luma(r, g, b);
        sum_r += r;
        sum_g += g;
        sum_b += b;
      }
    blue[x / 2] = BlueDifference(sum_r, sum_g, sum_b);
    red[x / 2] = RedDifference(sum_r, sum_g, sum_b);
  }
}

const YuvConverter::Entry& YuvConverter::Of(Table& table, uint32_t colour) {
  // The top 12 bits of the 32-bit product index the 4096 entries, so shift and table size belong
  // together. Colours that share a slot simply replace each other.
  Entry& entry = table[((colour & 0xFFFFFF) * 2654435761u) >> 20];
  if (entry.colour != colour) {
    const int r = Red(colour), g = Green(colour), b = Blue(colour);
    // The chroma functions expect sums of four pixels, hence the factor 4. White gives luma 235
    // and 128 for both differences.
    entry = {colour, Luma(r, g, b), BlueDifference(4 * r, 4 * g, 4 * b), RedDifference(4 * r, 4 * g, 4 * b)};
  }
  return entry;
}
