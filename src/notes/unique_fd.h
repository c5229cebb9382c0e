#pragma once
// An open file descriptor that is closed with its owner.

#include <unistd.h>

#include <utility>

namespace memoquill {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Closes the descriptor now; answers what close(2) answered (0 when none was open).
  int reset() {
    int closed = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return closed;
  }

 private:
  int fd_ = -1;
};

}  // namespace memoquill
