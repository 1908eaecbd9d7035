#include "engine/api/acceptance.hpp"

namespace dizirev::engine {

std::expected<std::string, AcceptanceError> run_acceptance_smoke(
    const std::filesystem::path& output_dir) {
    (void)output_dir;
    return std::unexpected(AcceptanceError{AcceptanceError::Kind::Other, {},
                                           "The acceptance run is not part of this build yet"});
}

}  // namespace dizirev::engine
