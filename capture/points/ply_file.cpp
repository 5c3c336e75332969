#include "capture/points/ply_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "capture/recording/rename_without_replacing.h"

namespace depthscope {

namespace {

static_assert(std::endian::native == std::endian::little, "PLY bodies are written as in memory");

constexpr const char* kPartialSuffix = ".part";

std::vector<uint8_t> PlyBody(const PointCloud& cloud) {
  const bool coloured = !cloud.rgb.empty();
  const size_t vertexBytes = 12 + (coloured ? 3 : 0);
  std::vector<uint8_t> body(cloud.Count() * vertexBytes);
  for (size_t i = 0; i < cloud.Count(); ++i) {
    uint8_t* vertex = &body[i * vertexBytes];
    std::memcpy(vertex, &cloud.xyz[3 * i], 12);
    if (coloured) std::memcpy(vertex + 12, &cloud.rgb[3 * i], 3);
  }
  return body;
}

bool WriteAll(int fd, const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    const ssize_t written = ::write(fd, p, bytes);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += written;
    bytes -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

std::string PlyHeader(const PointCloud& cloud) {
  std::string header =
      "ply\nformat binary_little_endian 1.0\ncomment written by depthscope\nelement vertex " +
      std::to_string(cloud.Count()) + "\nproperty float x\nproperty float y\nproperty float z\n";
  if (!cloud.rgb.empty())
    header += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
  return header + "end_header\n";
}

std::optional<std::string> PlyTargetProblem(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return std::string("the file exists");
  if (errno != ENOENT) return std::string(std::strerror(errno));
  return std::nullopt;
}

bool WritePlyFile(const std::string& path, const PointCloud& cloud, std::string* error) {
  if (const std::optional<std::string> problem = PlyTargetProblem(path)) {
    *error = path + ": " + *problem;
    return false;
  }
  const std::string partial = path + kPartialSuffix;
  const int fd =
      ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = partial + ": cannot create: " + std::strerror(errno);
    return false;
  }
  const std::string header = PlyHeader(cloud);
  const std::vector<uint8_t> body = PlyBody(cloud);
  const bool written =
      WriteAll(fd, header.data(), header.size()) && WriteAll(fd, body.data(), body.size());
  const int writeErrno = errno;
  if (::close(fd) != 0 || !written) {
    *error = path + ": cannot write: " + std::strerror(written ? errno : writeErrno);
    ::unlink(partial.c_str());
    return false;
  }
  if (!recording::RenameWithoutReplacing(AT_FDCWD, partial, path)) {
    *error = errno == EEXIST ? path + ": the file exists"
                             : path + ": cannot create: " + std::strerror(errno);
    ::unlink(partial.c_str());
    return false;
  }
  return true;
}

}  // namespace depthscope
