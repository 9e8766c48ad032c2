#pragma once
// Resizers for 32-bit pixels (4 bytes R, G, B, A). Scale checks the sizes,
// prepares the target and the ratios, and lets Process fill the target.
#include <cstdint>
#include <vector>

namespace Orvel {

class ImageScaler {
public:
    virtual void Process() = 0;
    virtual ~ImageScaler() = default;

    // Fills target (tw x th pixels, tw * th * 4 bytes the caller provides)
    // from the sw x sh source. False for a null buffer, a zero size or a size
    // above the picture limits.
    virtual bool Scale(uint8_t* target, uint32_t tw, uint32_t th, const uint8_t* src, uint32_t sw, uint32_t sh);
    // The same into a vector that is sized here; emptied on failure.
    bool Scale(std::vector<uint8_t>& target, uint32_t tw, uint32_t th, const uint8_t* src, uint32_t sw, uint32_t sh);

    // Target / source per direction and the inverses (the crop scaler reports
    // the used fractions of the target through the inverses instead).
    float ratioX = 1.0f, ratioY = 1.0f;
    float inverseX = 1.0f, inverseY = 1.0f;

protected:
    uint8_t* target = nullptr;
    const uint8_t* source = nullptr;
    uint32_t targetWidth = 0, targetHeight = 0;
    uint32_t sourceWidth = 0, sourceHeight = 0;
};

// Nearest neighbour; an exact doubling writes 2 x 2 blocks.
class ImageScaler_Simple : public ImageScaler {
public:
    void Process() override;
};

// Separable four-point cubic (Lagrange) interpolation, rows first, per channel.
class ImageScaler_BoxAvg : public ImageScaler {
public:
    void Process() override;
};

// Places the source unscaled in the top-left corner of a cleared target.
class ImageScaler_Crop : public ImageScaler {
public:
    void Process() override;
};

// Tiles the source over the target.
class ImageScaler_Repeat : public ImageScaler {
public:
    void Process() override;
};

// Kept as its own name for callers that ask for it; it resamples like its base.
class ImageScaler_Classic : public ImageScaler_BoxAvg {};

}  // namespace Orvel
