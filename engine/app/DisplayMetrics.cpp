/*
 * Looks up each screen format's width-to-height ratio, answering 4:3 for an index outside 0..7,
 * and keeps the one process-wide metrics object.
 */
#include "DisplayMetrics.h"

namespace Orvel {

float ScreenFormatAspect(int format) {
    static const float kAspects[FormatCount] = {4.0f / 3.0f,  3.0f / 4.0f,  3.0f / 2.0f,   2.0f / 3.0f,
                                                16.0f / 9.0f, 9.0f / 16.0f, 16.0f / 10.0f, 10.0f / 16.0f};
    if (format < 0 || format >= FormatCount) return kAspects[0];
    return kAspects[format];
}

DisplayMetrics& DisplayMetrics::Instance() {
    static DisplayMetrics metrics;
    return metrics;
}

}  // namespace Orvel
