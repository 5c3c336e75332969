// Stream location against fuzzed runtimes: the input is decoded into modules, devices,
// streams and profiles of the scripted fake runtime, capture filters and one or two
// searches. Invariants: on success every request is served by a located stream whose set
// profile satisfies it (exact depth format, size bounds, size filter) and whose size was
// written back; on failure nothing is held and the requests' sizes are untouched; at the
// end every runtime object is released and the fake saw no misuse.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "capture/util_capture.h"
#include "runtime/runtime_ref.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_runtime.h"

namespace {

using namespace depthscope;

// Reads the input front to back; past its end every read gives 0.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t Word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = (w << 8) | Byte();
    return w;
  }
  template <typename T, size_t N>
  const T& Pick(const T (&table)[N]) {
    return table[Byte() % N];
  }
  size_t Count(size_t max) { return Byte() % (max + 1); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Mostly success, so that searches get deep.
constexpr CamStatus kStatuses[] = {
    0, 0, 0, 0, 0, 1, kStatusFailed, kStatusNothingFurther, kStatusDeviceLost};
constexpr uint32_t kDimensions[] = {0, 1, 160, 240, 320, 480, 640, 720, 1280, 0xFFFFFFFFu};
constexpr uint32_t kFormats[] = {kFormatDepth, 0x20001,          0x20002, kImageTypeColor,
                                 0x10001,      kFormatColorBgra, 0x30000, 0};
constexpr uint32_t kImageTypes[] = {kImageTypeDepth, kImageTypeColor, kImageTypeDepth,
                                    kImageTypeColor, 0x30000,         0};
constexpr uint32_t kInterfaces[] = {kInterfaceVideoStream, kInterfaceVideoStream,
                                    kInterfaceVideoStream, kInterfaceAudioStream, 0x1234};
constexpr uint32_t kGroups[] = {4, 4, 4, 0, 1};
constexpr uint32_t kSubgroups[] = {2, 3, 2, 1, 0};
constexpr int32_t kLabels[] = {1, 2, 3, -1, -2, -3, INT32_MIN, INT32_MAX};
const char16_t* const kNames[] = {u"cam A", u"cam B", u"depth", u"", u"A"};

uint32_t Dimension(Bytes& in) {
  const uint8_t b = in.Byte();
  return b < 200 ? kDimensions[b % std::size(kDimensions)] : in.Word();
}

uint32_t Format(Bytes& in) {
  const uint8_t b = in.Byte();
  return b < 240 ? kFormats[b % std::size(kFormats)] : in.Word();
}

fake::RuntimeSetup DecodeRuntime(Bytes& in) {
  fake::RuntimeSetup setup;
  setup.hasTrace = in.Byte() % 2 == 0;
  setup.createSchedulerStatus = in.Pick(kStatuses);
  setup.modules.resize(in.Count(3));
  for (fake::ModuleSetup& module : setup.modules) {
    module.name = u"module";
    module.group = in.Pick(kGroups);
    module.subgroup = in.Pick(kSubgroups);
    module.createStatus = in.Pick(kStatuses);
    module.devices.resize(in.Count(3));
    for (fake::DeviceSetup& device : module.devices) {
      device.name = in.Pick(kNames);
      if (in.Byte() == 255) device.name = std::u16string(300, u'x');  // longer than the record
      device.createStatus = in.Pick(kStatuses);
      device.setPropertyStatus = in.Pick(kStatuses);
      for (size_t p = in.Count(2); p > 0; --p) {
        const int32_t label = in.Pick(kLabels);
        device.properties[label] = static_cast<float>(in.Byte());
      }
      device.streams.resize(in.Count(4));
      for (fake::StreamSetup& stream : device.streams) {
        stream.interfaceId = in.Pick(kInterfaces);
        stream.imageType = in.Pick(kImageTypes);
        stream.createStatus = in.Pick(kStatuses);
        stream.setProfileStatus = in.Pick(kStatuses);
        stream.queryCurrentStatus = in.Pick(kStatuses);
        for (size_t p = in.Count(5); p > 0; --p) {
          const uint32_t width = Dimension(in);
          const uint32_t height = Dimension(in);
          stream.profiles.push_back(fake::Profile(width, height, Format(in)));
        }
      }
    }
  }
  return setup;
}

struct Filters {
  const char16_t* deviceName = nullptr;
  std::vector<std::pair<uint32_t, ImageSize>> sizes;  // image type, size
};

Filters DecodeFilters(Bytes& in) {
  Filters filters;
  if (in.Byte() % 4 == 0) filters.deviceName = in.Pick(kNames);
  for (size_t n = in.Count(2); n > 0; --n) {
    const uint32_t type = in.Pick(kImageTypes);
    const uint32_t width = Dimension(in);
    filters.sizes.push_back({type, ImageSize{width, Dimension(in)}});
  }
  return filters;
}

std::vector<ImageRequestSet> DecodeRequests(Bytes& in) {
  std::vector<ImageRequestSet> sets(in.Count(2));
  for (ImageRequestSet& set : sets) {
    set = ImageRequestSet{};
    for (StreamRequest& r : set.streams) {
      r.format = Format(in);
      if (r.format == 0) break;
      r.minWidth = Dimension(in);
      r.minHeight = Dimension(in);
      r.maxWidth = Dimension(in);
      r.maxHeight = Dimension(in);
    }
    for (size_t p = in.Count(2), i = 0; i < p; ++i) set.properties[i].label = in.Pick(kLabels);
  }
  return sets;
}

bool Within(uint32_t value, uint32_t min, uint32_t max) {
  return (min == 0 || value >= min) && (max == 0 || value <= max);
}

void CheckSuccess(UtilCapture& capture, const Filters& filters,
                  const std::vector<ImageRequestSet>& before,
                  const std::vector<ImageRequestSet>& after) {
  FUZZ_CHECK(capture.GetDevice() != nullptr && capture.GetCaptureModule() != nullptr,
             "a successful search holds its device and module");
  for (size_t j = 0; j < before.size(); ++j) {
    for (int k = 0; k < kStreamRequestsPerSet; ++k) {
      const StreamRequest& asked = before[j].streams[k];
      const StreamRequest& written = after[j].streams[k];
      if (asked.format == 0) break;
      CamCapture::VideoStream* stream = capture.GetLocatedVideoStream(k, static_cast<int32_t>(j));
      FUZZ_CHECK(stream != nullptr, "every request is served by a located stream");
      VideoProfile current{};
      if (stream->QueryProfile(kCurrentProfile, &current) < 0) {
        FUZZ_CHECK(std::memcmp(&asked, &written, sizeof asked) == 0,
                   "sizes are written back only when the stream reports them");
        continue;
      }
      if (ImageTypeOf(asked.format) == kImageTypeDepth) {
        FUZZ_CHECK(current.format == asked.format, "depth is served in its exact format");
      }
      FUZZ_CHECK(Within(current.width, asked.minWidth, asked.maxWidth) &&
                     Within(current.height, asked.minHeight, asked.maxHeight),
                 "the set profile lies within the request's bounds");
      for (const auto& [type, size] : filters.sizes) {
        if (type != ImageTypeOf(asked.format)) continue;
        bool listed = false;
        for (const auto& [otherType, other] : filters.sizes) {
          listed |=
              otherType == type && other.width == current.width && other.height == current.height;
        }
        FUZZ_CHECK(listed, "the set profile passes the size filter");
      }
      FUZZ_CHECK(written.minWidth == current.width && written.maxWidth == current.width &&
                     written.minHeight == current.height && written.maxHeight == current.height,
                 "the written-back size is the set profile's");
      FUZZ_CHECK(written.format == asked.format, "the format is not rewritten");
    }
  }
}

void CheckFailure(UtilCapture& capture, const fake::FakeRuntime& runtime, int liveBefore,
                  const std::vector<ImageRequestSet>& before,
                  const std::vector<ImageRequestSet>& after) {
  FUZZ_CHECK(capture.GetDevice() == nullptr && capture.GetCaptureModule() == nullptr,
             "a failed search holds no device or module");
  for (size_t j = 0; j < before.size(); ++j) {
    for (int k = 0; k < kStreamRequestsPerSet; ++k) {
      FUZZ_CHECK(capture.GetLocatedVideoStream(k, static_cast<int32_t>(j)) == nullptr,
                 "a failed search holds no stream");
    }
    FUZZ_CHECK(std::memcmp(before[j].streams, after[j].streams, sizeof before[j].streams) == 0,
               "a failed search writes no sizes");
  }
  FUZZ_CHECK(runtime.LiveObjects() == liveBefore, "a failed search holds no runtime object");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  fake::FakeRuntime runtime(DecodeRuntime(in));
  const Filters filters = DecodeFilters(in);
  {
    RuntimeRef<CamSession> session(runtime.CreateSession());
    std::unique_ptr<UtilCapture, UtilCaptureRelease> capture(new UtilCapture(session.get()));
    if (filters.deviceName != nullptr) capture->SetDeviceNameFilter(filters.deviceName);
    for (const auto& [type, size] : filters.sizes) capture->AddSizeFilter(type, &size);
    const int liveBefore = runtime.LiveObjects();

    for (size_t search = 1 + in.Count(1); search > 0; --search) {
      const std::vector<ImageRequestSet> before = DecodeRequests(in);
      std::vector<ImageRequestSet> sets = before;
      ImageRequestList list;
      for (ImageRequestSet& set : sets) list.push_back(&set);
      const CamStatus status = capture->LocateStreams(list);
      if (before.empty()) FUZZ_CHECK(status == kStatusNothingFurther, "no requests: -3");
      if (status >= 0) {
        CheckSuccess(*capture, filters, before, sets);
      } else {
        CheckFailure(*capture, runtime, liveBefore, before, sets);
      }
    }
  }
  FUZZ_CHECK(runtime.LiveObjects() == 0, "every runtime object is released");
  FUZZ_CHECK(runtime.Faults().empty(), "the fake runtime saw no misuse");
  return 0;
}
