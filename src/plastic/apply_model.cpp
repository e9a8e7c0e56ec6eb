/*
 * Classifies every pixel of a spectral image with a PixelClassifier. It first checks the image,
 * the optional mask's size and the class count. A reader thread then reads each line's spectra
 * into a LineRing, while the calling thread classifies the lines in order and fills the class map,
 * the per-pixel values, the per-class counts and the per-class value lists. An unreadable
 * spectrum, or a progress callback that returns false, stops both threads and returns before ok is
 * set.
 */
#include "plastic/apply_model.h"

#include <array>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "colour/resample.h"
#include "common/number_format.h"
#include "sif/spectral_image.h"

namespace orv {

namespace {

// Lines of spectra read ahead of the engine: a ring of slots, each one line, filled in order by the reader and
// emptied in order by the engine thread.
class LineRing {
 public:
  static constexpr int kSlots = 8;

  // Each slot holds a whole line of samples times bands floats, with spectrum s at offset s times
  // bands.
  LineRing(std::size_t lineValues) {
    for (auto& s : slots_) s.spectra.resize(lineValues);
  }

  struct Slot {
    std::vector<float> spectra;
    bool ok = true;
    int badSample = 0;
  };

  // Reader: the slot for line l, once the engine has finished with its previous line; nullptr when stopped.
  Slot* BeginWrite(int l) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || l - consumed_ < kSlots; });
    return stop_ ? nullptr : &slots_[static_cast<std::size_t>(l % kSlots)];
  }
  void EndWrite() {
    {
      std::lock_guard lock(mutex_);
      ++produced_;
    }
    changed_.notify_all();
  }
  // Engine thread: the slot of line l once it has been read.
  Slot& BeginRead(int l) {
    std::unique_lock lock(mutex_);
    // There is no stop test here: only the engine thread stops the ring, and once it does it reads
    // no further.
    changed_.wait(lock, [&] { return produced_ > l; });
    return slots_[static_cast<std::size_t>(l % kSlots)];
  }
  void EndRead() {
    {
      std::lock_guard lock(mutex_);
      ++consumed_;
    }
    changed_.notify_all();
  }
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<Slot, kSlots> slots_;
  int produced_ = 0;  // lines read
  int consumed_ = 0;  // lines classified
  bool stop_ = false;
};

}  // namespace

ApplyModelResult ApplyModel(const SpectralImage& image, const PlasticMask* mask, PixelClassifier& classifier,
                            const ApplyModelOptions& options) {
  ApplyModelResult r;
  if (image.isLab()) {
    r.error = std::string(kApplyModelLabMessage);
    return r;
  }
  const int samples = image.samples(), lines = image.lines(), bands = image.bands();
  // The mask must match the image both in its stated size and in its pixel count.
  if (mask && (mask->samples != samples || mask->lines != lines ||
               mask->pixels.size() != static_cast<std::size_t>(samples) * static_cast<std::size_t>(lines))) {
    r.error = std::string(kApplyModelMaskSizeMessage);
    return r;
  }
  const int classCount = classifier.classCount();
  if (classCount <= 0) {
    r.error = std::string(kApplyModelNoClassesMessage);
    return r;
  }
  const std::vector<float> wavelengths = BandWavelengths(image.bandTable());
  // On failure the classifier writes its own message into r.error.
  if (!classifier.SetupImage(wavelengths, &r.error)) return r;

  const std::size_t pixels = static_cast<std::size_t>(samples) * static_cast<std::size_t>(lines);
  const std::size_t n = static_cast<std::size_t>(bands);
  r.map.samples = samples;
  r.map.lines = lines;
  // Masked pixels keep kMaskedPixel and a NaN value.
  r.map.classes.assign(pixels, kMaskedPixel);
  r.values.assign(pixels, std::numeric_limits<double>::quiet_NaN());
  r.counts.assign(static_cast<std::size_t>(classCount), 0);
  r.classValues.resize(static_cast<std::size_t>(classCount));

  LineRing ring(static_cast<std::size_t>(samples) * n);
  // Declared after the ring, so on every return the jthread is joined before the ring is
  // destroyed; Stop first wakes a reader that is waiting for a slot.
  std::jthread reader([&] {
    for (int l = 0; l < lines; ++l) {
      LineRing::Slot* slot = ring.BeginWrite(l);
      if (!slot) return;
      slot->ok = true;
      // Reading a line stops at its first failing spectrum. Masked pixels are skipped, so their
      // part of the slot keeps old data, and the engine skips them by the same test.
      for (int s = 0; s < samples && slot->ok; ++s) {
        const std::size_t p = static_cast<std::size_t>(l) * static_cast<std::size_t>(samples) + static_cast<std::size_t>(s);
        if (mask && mask->pixels[p] == 0) continue;
        bool over = false;
        if (!image.ReadSpectrum(s, l, {slot->spectra.data() + static_cast<std::size_t>(s) * n, n}, over)) {
          slot->ok = false;
          slot->badSample = s;
        }
      }
      ring.EndWrite();
    }
  });

  for (int l = 0; l < lines; ++l) {
    LineRing::Slot& slot = ring.BeginRead(l);
    if (!slot.ok) {
      r.error = FormatWithInts(kApplyModelUnreadableFormat, {slot.badSample, l});
      ring.Stop();
      return r;
    }
    for (int s = 0; s < samples; ++s) {
      const std::size_t p = static_cast<std::size_t>(l) * static_cast<std::size_t>(samples) + static_cast<std::size_t>(s);
      if (mask && mask->pixels[p] == 0) {
        ++r.masked;
        continue;
      }
      double value = std::numeric_limits<double>::quiet_NaN();
      std::int32_t k = classifier.Classify({slot.spectra.data() + static_cast<std::size_t>(s) * n, n}, value);
      // A class outside the model, or a value that is not a number, is no answer.
      if (k < 0 || k >= classCount || !std::isfinite(value)) k = kUnclassifiedPixel;
      r.map.classes[p] = k;
      if (k == kUnclassifiedPixel) {
        ++r.unclassified;
        continue;
      }
      r.values[p] = value;
      ++r.counts[static_cast<std::size_t>(k)];
      r.classValues[static_cast<std::size_t>(k)].push_back(value);
    }
    // The slot is released before the progress call, so the reader can go on while the callback
    // runs.
    ring.EndRead();
    // Progress receives the number of lines done, from 1 to lines.
    if (options.progress && !options.progress(l + 1)) {
      ring.Stop();
      r.cancelled = true;
      return r;
    }
  }
  r.ok = true;
  return r;
}

}  // namespace orv
