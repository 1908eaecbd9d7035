#pragma once

// SHA-256 through OpenSSL's EVP interface, fed piece by piece: the bundle's asset digests and the
// updater's installer checks. One object belongs to one thread at a time.

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace dizirev::base {

// Incremental SHA-256.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::byte> bytes);
    // The digest as 64 lower-case hexadecimal digits; the state starts afresh afterwards.
    std::string finish_hex();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

std::string sha256_hex(std::span<const std::byte> bytes);

}  // namespace dizirev::base
