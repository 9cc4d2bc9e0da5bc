#include "tests/traceline.h"

#include <cinttypes>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

struct fieldfmt {
    const char* name;
    const char* usual; // null: every line must give it
};

struct linefmt {
    const char* kind;
    std::vector<fieldfmt> fields;
};

// The one description of the trace format the tests hold; the time field that ends every line
// is left out. Made on first use: tests build lines in the initialisers of their own tables.
const std::vector<linefmt>& formats() {
    static const std::vector<linefmt> all = {
        {"source", {{"state", "1"}}},
        {"trust", {{"prompt", "1"}}},
        {"mouse",
         {{"type", nullptr},
          {"x", nullptr},
          {"y", nullptr},
          {"button", "0"},
          {"clicks", "-"},
          {"flags", "0x0"},
          {"tap", "0"}}},
        {"key",
         {{"type", nullptr},
          {"code", nullptr},
          {"down", nullptr},
          {"text", "-"},
          {"flags", "unset"},
          {"tap", "0"}}},
        {"scroll",
         {{"type", "22"},
          {"unit", "1"},
          {"wheels", "1"},
          {"d1", "0"},
          {"d2", "0"},
          {"d3", "0"},
          {"flags", "unset"},
          {"tap", "0"}}},
    };
    return all;
}

const linefmt* format(const std::string& kind) {
    for (const linefmt& f : formats())
        if (kind == f.kind) return &f;
    return nullptr;
}

} // namespace

std::string traceline(const std::string& kind, const fieldvals& given) {
    const linefmt* f = format(kind);
    if (!f) {
        ADD_FAILURE() << "the trace has no " << kind << " lines";
        return "";
    }
    for (const auto& [name, value] : given) {
        bool known = false;
        for (const fieldfmt& ff : f->fields) known = known || name == ff.name;
        if (!known) ADD_FAILURE() << kind << " lines have no " << name << "= field";
    }
    std::string line = kind;
    for (const fieldfmt& ff : f->fields) {
        const std::string* value = nullptr;
        for (const auto& g : given)
            if (g.first == ff.name) value = &g.second;
        if (!value && !ff.usual) ADD_FAILURE() << kind << " line without its " << ff.name << "=";
        line += std::string(" ") + ff.name + "=" + (value ? *value : ff.usual ? ff.usual : "");
    }
    return line;
}

std::string mouseline(int type, const std::string& x, const std::string& y, int button,
                      const std::string& flags, int64_t clicks) {
    bool click = clicks == 0 &&
                 (type == 1 || type == 2 || type == 3 || type == 4 || type == 25 || type == 26);
    if (click) clicks = 1;
    return traceline("mouse", {{"type", std::to_string(type)},
                               {"x", x},
                               {"y", y},
                               {"button", std::to_string(button)},
                               {"clicks", clicks > 0 ? std::to_string(clicks) : "-"},
                               {"flags", flags}});
}

std::string keyline(int type, int code, bool down, const std::string& text,
                    const std::string& flags) {
    return traceline("key", {{"type", std::to_string(type)},
                             {"code", std::to_string(code)},
                             {"down", down ? "1" : "0"},
                             {"text", text},
                             {"flags", flags}});
}

std::string scrollline(int wheels, const std::string& d1, const std::string& d2,
                       const std::string& flags) {
    return traceline(
        "scroll", {{"wheels", std::to_string(wheels)}, {"d1", d1}, {"d2", d2}, {"flags", flags}});
}

std::string coord(double v) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string mask(uint64_t f) {
    char buf[24];
    snprintf(buf, sizeof buf, "0x%" PRIx64, f);
    return buf;
}
