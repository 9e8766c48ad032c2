#pragma once
// In-place sort of pointer arrays: quicksort partitioning ranges of five or
// more around the median of first, middle and last, then one insertion pass.
#include <cstdint>

namespace Orvel {

namespace detail {

template <typename T, typename Less>
void QuickPass(T* a, int32_t lo, int32_t hi, Less& less) {
    while (hi - lo + 1 >= 5) {
        int32_t mid = lo + (hi - lo) / 2;
        // Order first, middle, last so the middle holds the median.
        if (less(a[mid], a[lo])) {
            T t = a[mid];
            a[mid] = a[lo];
            a[lo] = t;
        }
        if (less(a[hi], a[lo])) {
            T t = a[hi];
            a[hi] = a[lo];
            a[lo] = t;
        }
        if (less(a[hi], a[mid])) {
            T t = a[hi];
            a[hi] = a[mid];
            a[mid] = t;
        }
        T pivot = a[mid];
        int32_t i = lo, j = hi;
        while (i <= j) {
            while (less(a[i], pivot)) ++i;
            while (less(pivot, a[j])) --j;
            if (i <= j) {
                T t = a[i];
                a[i] = a[j];
                a[j] = t;
                ++i;
                --j;
            }
        }
        // Recurse into the smaller side to bound the stack depth.
        if (j - lo < hi - i) {
            QuickPass(a, lo, j, less);
            lo = i;
        } else {
            QuickPass(a, i, hi, less);
            hi = j;
        }
    }
}

}  // namespace detail

template <typename T, typename Less>
void SortPointers(T* a, uint32_t count, Less less) {
    if (count < 2) return;
    detail::QuickPass(a, 0, static_cast<int32_t>(count) - 1, less);
    for (uint32_t i = 1; i < count; ++i) {
        T v = a[i];
        uint32_t j = i;
        while (j > 0 && less(v, a[j - 1])) {
            a[j] = a[j - 1];
            --j;
        }
        a[j] = v;
    }
}

}  // namespace Orvel
