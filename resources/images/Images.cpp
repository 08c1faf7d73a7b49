// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/images/Images.h"

#include <cstddef>

namespace resources {
namespace embedded {
// Joins the separately defined bytes and length of the embedded picture into one read-only span,
// without copying or owning them.
extern const std::uint8_t kDiscPicturePng[];
extern const std::size_t kDiscPicturePng_size;
}  // namespace embedded

std::span<const std::uint8_t> DiscPicturePng() {
    return {embedded::kDiscPicturePng, embedded::kDiscPicturePng_size};
}

}  // namespace resources
