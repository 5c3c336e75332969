/*
 * Builds each Frame from one image of every requested stream. The constructor sets up the frame
 * source and reads its depth unit; Next then runs Take for depth and for colour, and Take waits
 * for a read and copies the image while it is locked. The current frame is rebuilt once those
 * copies have succeeded. A null source is the closed state, which the methods here test before
 * they use it.
 */
#include "camera/frame_stream.h"

#include <cstdio>
#include <cstring>

#include "camera/camera_error.h"
#include "camera/image_time.h"
#include "runtime/utf.h"

namespace depthscope {

namespace {

using Read = DepthColourSource::Read;

std::optional<StreamSize> ToStreamSize(const std::optional<FrameSize>& size) {
  if (!size) return std::nullopt;
  return StreamSize{size->width, size->height};
}

// Rows keep the lock's pitch, so one copy takes the plane; the last row ends at its pixels,
// since nothing says a plane's padding is there after it.
const uint8_t* CopyPlane(const LockedImage& image, int32_t rowBytes, int32_t height,
                         std::vector<uint8_t>& into) {
  // The height must be at least 1, or the cast would turn a negative count into a huge size; Take
  // turns smaller ones away first. A 320x240 depth image with a pitch of 704 takes 239 * 704 + 640
  // = 168896 bytes.
  const size_t size = static_cast<size_t>(height - 1) * static_cast<size_t>(image.pitch) +
                      static_cast<size_t>(rowBytes);
  into.resize(size);
  std::memcpy(into.data(), image.pixels, size);
  return into.data();
}

}  // namespace

FrameStream::FrameStream(const std::string& path, std::optional<FrameSize> depthSize,
                         std::optional<FrameSize> colourSize) {
  const std::optional<std::u16string> name = Utf8ToUtf16(path);
  if (!name) throw CameraError("depthscope: the name '" + path + "' is not UTF-8", kStatusFailed);
  source = std::make_unique<DepthColourSource>(
      name->empty() ? nullptr : name->c_str(),
      SourceStreams{ToStreamSize(depthSize), ToStreamSize(colourSize)}, stderr);
  if (const std::optional<SetupFailure> failure = source->Setup()) {
    std::string message;
    for (const std::string& line : failure->lines) {
      if (!message.empty()) message += '\n';
      message += line;
    }
    Close();
    throw CameraError(message, failure->status);
  }
  // The source counts samples per metre, so 1000 of them give 0.001 metres per sample.
  metresPerSample = 1.0 / source->DepthSamplesPerMetre();
}

FrameStream::~FrameStream() {
  Close();
}

void FrameStream::SetRealtime(bool realtime) {
  if (source) source->SetRealtime(realtime);
}

FrameStream::Outcome FrameStream::Next() {
  if (!source) return Outcome::kEnded;
  // Take writes into the buffers that the current frame's views lend, so an earlier frame's pixels
  // may change even when this call ends without a new frame.
  for (const Stream stream : {Stream::kDepth, Stream::kColour}) {
    if (source->Pipeline(stream) == nullptr) continue;
    const Outcome outcome = Take(stream);
    if (outcome != Outcome::kFrame) return outcome;
  }
  lost = false;
  // The count starts at 0 and advances for complete frames alone, so failed reads leave no gap in
  // it.
  current = Frame(depth, depthTime, colour, colourTime, delivered++, metresPerSample);
  return Outcome::kFrame;
}

FrameStream::Outcome FrameStream::Take(Stream stream) {
  const bool depthStream = stream == Stream::kDepth;
  bool copied = false;
  const Read read = source->ReadFrame(stream, true, [&](const LockedImage& image) {
    ImageInfo info{};
    if (image.pixels == nullptr || image.image->QueryImageInfo(&info) < 0) return;
    const auto width = static_cast<int32_t>(info.width);
    const auto height = static_cast<int32_t>(info.height);
    if (width <= 0 || height <= 0) return;
    const auto pitch = static_cast<size_t>(image.pitch);
    if (depthStream) {
      const uint8_t* pixels = CopyPlane(image, width * 2, height, depthPixels);
      depth = DepthView(reinterpret_cast<const uint16_t*>(pixels), width, height, pitch);
      depthTime = ImageTime(image);
    } else {
      constexpr PixelLayout kLayout = PixelLayout::kBgra;  // as the frame source locks colour
      const uint8_t* pixels =
          CopyPlane(image, width * BytesPerPixel(kLayout), height, colourPixels);
      colour = ColourView(pixels, width, height, pitch, kLayout);
      colourTime = ImageTime(image);
    }
    copied = true;
  });
  switch (read) {
    case Read::kFrame:
      // A read can succeed while the callback turned the image down for having no pixels, no info
      // or no size; the views then still describe an earlier image.
      return copied ? Outcome::kFrame : Outcome::kNone;
    case Read::kEnded:
      return Outcome::kEnded;
    case Read::kNoImage:
    case Read::kLost:
      // Having no image does not by itself mean a lost device, so the source is asked in both
      // cases.
      lost = source->DeviceLost(stream);
      if (!lost) return Outcome::kNone;
      lostStream = stream;
      return Outcome::kLost;
    case Read::kNotLocked:
      source->Drop(stream);
      return Outcome::kNone;
    case Read::kNone:
      return Outcome::kNone;
  }
  return Outcome::kNone;
}

std::string FrameStream::DescribeLoss() {
  const Stream stream = lostStream.value_or(Stream::kDepth);
  // After Close there is no name to ask for, and the message leaves out the quoted part.
  const std::string device = source ? Utf16ToUtf8Lenient(source->DeviceName(stream)) : "";
  return "depthscope: the device" + (device.empty() ? "" : " '" + device + "'") + " of the " +
         (stream == Stream::kDepth ? "depth" : "colour") + " stream is lost (unplugged?)";
}

void FrameStream::Close() {
  source.reset();
}

}  // namespace depthscope
