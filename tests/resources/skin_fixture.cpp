/*
 * Test helpers that unpack and measure embedded resources with outside tools. RunCapture runs a
 * program and collects its output through a pipe, and the SkinArchiveTest methods use it to have
 * unzip read the archive that SetUp wrote to disk. PngSize and PngPixel each decode the picture
 * afresh through Decode, so they share no state. Bad input comes back as an empty optional, while
 * the archive methods also record a test failure.
 */
#include "tests/resources/skin_fixture.h"

#include <cairo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "resources/embedded.h"

extern char** environ;

namespace resources_test {
namespace {

// Closes its descriptor on each early return of RunCapture; a negative number means there is
// nothing to close.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct PngReader {
  std::string_view bytes;
  std::size_t offset = 0;
};

// cairo wants exactly `length` bytes per call, so a shorter remainder is an error rather than a
// partial read. The offset carries over to the next call and never passes the end, which keeps the
// subtraction from wrapping.
cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

SurfacePtr Decode(std::string_view png) {
  PngReader reader{png};
  SurfacePtr surface(cairo_image_surface_create_from_png_stream(&ReadPng, &reader));
  // cairo reports failure through an error surface, not a null pointer, so the status decides.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

}  // namespace

std::optional<std::string> RunCapture(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  Fd readEnd{fds[0]};
  Fd writeEnd{fds[1]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on standard output lacks the close-on-exec flag, so it is the one pipe end the
  // program keeps.
  posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  // The read loop sees end of file only once each write end is closed, ours included; -1 stops the
  // destructor from closing the number again.
  close(writeEnd.fd);
  writeEnd.fd = -1;

  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(readEnd.fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  // Waiting comes after draining the pipe: a program with more output than the pipe holds would
  // otherwise block and never exit.
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::optional<PictureSize> PngSize(std::string_view png) {
  SurfacePtr surface = Decode(png);
  if (!surface) return std::nullopt;
  return PictureSize{cairo_image_surface_get_width(surface.get()), cairo_image_surface_get_height(surface.get()),
                     cairo_image_surface_get_format(surface.get()) == CAIRO_FORMAT_ARGB32};
}

std::optional<std::uint32_t> PngPixel(std::string_view png, int x, int y) {
  SurfacePtr surface = Decode(png);
  if (!surface) return std::nullopt;
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface.get()) ||
      y >= cairo_image_surface_get_height(surface.get()))
    return std::nullopt;
  // Rows are stride bytes apart, which may exceed width * 4. With a stride of 64, pixel (2, 1)
  // starts at byte 64 + 8 = 72.
  const unsigned char* row =
      cairo_image_surface_get_data(surface.get()) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface.get());
  std::uint32_t pixel = 0;
  std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof pixel);
  // RGB24 leaves the top byte undefined, so it is set to opaque here.
  if (cairo_image_surface_get_format(surface.get()) == CAIRO_FORMAT_RGB24) pixel |= 0xFF000000u;
  return pixel;
}

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void SkinArchiveTest::SetUp() {
  archive_ = home_.tmpDir() / "skin.zip";
  testsupport::WriteFile(archive_, AsText(resources::SkinArchive()));
}

std::vector<std::string> SkinArchiveTest::EntryNames() const {
  const std::optional<std::string> listing = RunCapture({"unzip", "-Z1", archive_.string()});
  EXPECT_TRUE(listing.has_value()) << "unzip cannot list the archive";
  std::vector<std::string> names;
  std::istringstream lines(listing.value_or(""));
  for (std::string line; std::getline(lines, line);) names.push_back(line);
  return names;
}

// unzip treats the name as a pattern, so a wildcard that matches several entries returns their
// bytes joined together.
std::string SkinArchiveTest::Entry(const std::string& name) const {
  const std::optional<std::string> bytes = RunCapture({"unzip", "-p", archive_.string(), name});
  EXPECT_TRUE(bytes.has_value()) << "no entry " << name;
  return bytes.value_or("");
}

}  // namespace resources_test
