#pragma once

#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace gridwain::test {

// Feeds `bytes` through a pipe from a thread of its own, so that the input has no random
// access; path() names its reading end.
class PipeInput {
 public:
  explicit PipeInput(std::string bytes) {
    if (::pipe(fds_) != 0) throw std::runtime_error("pipe");
    writer_ = std::thread([this, bytes = std::move(bytes)] {
      std::string_view rest = bytes;
      while (!rest.empty()) {
        ssize_t n = ::write(fds_[1], rest.data(), rest.size());
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      ::close(fds_[1]);
    });
  }
  ~PipeInput() {
    writer_.join();
    ::close(fds_[0]);
  }
  PipeInput(const PipeInput&) = delete;
  PipeInput& operator=(const PipeInput&) = delete;

  std::string path() const { return "/dev/fd/" + std::to_string(fds_[0]); }
  int fd() const { return fds_[0]; }

 private:
  int fds_[2];
  std::thread writer_;
};

}  // namespace gridwain::test
