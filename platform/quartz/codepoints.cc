#include "platform/quartz/delivery.h"

std::vector<uint32_t> codepoints(const qevent& ev) {
    const std::vector<UniChar>& u = ev.text;
    std::vector<uint32_t> out;
    for (size_t i = 0; i < u.size(); i++) {
        uint32_t c = u[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
            u[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00u));
            i++;
        } else if (c < 0xD800 || c > 0xDFFF) {
            out.push_back(c);
        }
    }
    return out;
}
