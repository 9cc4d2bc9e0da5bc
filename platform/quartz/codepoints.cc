#include "platform/quartz/delivery.h"

std::vector<uint32_t> codepoints(const UniChar* u, size_t n) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < n; i++) {
        uint32_t c = u[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00u));
            i++;
        } else if (c < 0xD800 || c > 0xDFFF) {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<uint32_t> codepoints(const qevent& ev) {
    return codepoints(ev.text.data(), ev.text.size());
}
