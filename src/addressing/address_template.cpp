#include "addressing/address_template.h"

namespace zelmpi {

namespace {

// For every character code, the positions that admit it in the data-block template (bits 0 to
// 12) and in the inputs/outputs/markers template (bits 16 to 28).
constexpr unsigned kIqmShift = 16;

constexpr std::array<uint32_t, 256> BothTemplates() {
    std::array<uint32_t, 256> positions{};
    for (std::size_t code = 0; code < positions.size(); ++code) {
        const auto character = static_cast<char>(code);
        positions[code] = DbTemplate.AdmittingPositions(character) |
                          IqmTemplate.AdmittingPositions(character) << kIqmShift;
    }
    return positions;
}

constexpr std::array<uint32_t, 256> kBothTemplates = BothTemplates();

}  // namespace

TemplateFit FitTemplates(const NormalisedAddress& address) {
    uint32_t admitted = 0;
    for (std::size_t position = 0; position < kTemplatePositions; ++position) {
        const uint32_t positionBits = (1u | 1u << kIqmShift) << position;
        admitted |= kBothTemplates[static_cast<unsigned char>(address[position])] & positionBits;
    }
    constexpr uint32_t kAllPositions = (1u << kTemplatePositions) - 1;
    return {(admitted & kAllPositions) == kAllPositions,
            (admitted >> kIqmShift & kAllPositions) == kAllPositions};
}

}  // namespace zelmpi
