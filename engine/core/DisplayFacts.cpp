/*
 * Instance hands out one function-local static object; AspectClass picks the nearest listed ratio,
 * looking only at entries whose index parity matches the orientation.
 */
#include "DisplayFacts.h"

#include <cmath>

namespace Orvel {

DisplayFacts& DisplayFacts::Instance() {
    static DisplayFacts facts;
    return facts;
}

int DisplayFacts::AspectClass() const {
    static const double kRatios[kAspectCount] = {4.0 / 3.0,  3.0 / 4.0,  3.0 / 2.0,   2.0 / 3.0,
                                                 16.0 / 9.0, 9.0 / 16.0, 16.0 / 10.0, 10.0 / 16.0};
    const int first = orientationMode == OrientationPortrait ? 1 : 0;
    if (surfaceWidth <= 0 || surfaceHeight <= 0) return first;
    const double ratio = static_cast<double>(surfaceWidth) / surfaceHeight;
    int best = first;
    double bestDistance = std::fabs(ratio - kRatios[first]);
    // Steps by two to stay on one orientation; 1920x1080 landscape gives 1.778, nearest 16/9,
    // index 4.
    for (int i = first + 2; i < kAspectCount; i += 2) {
        const double d = std::fabs(ratio - kRatios[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

}  // namespace Orvel
