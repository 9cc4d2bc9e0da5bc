#include "tests/xrecord.h"

bool synced(helper& rec, std::vector<std::string>& out) {
    if (!say(rec, "sync\n")) return false;
    for (std::string l = heard(rec); l != "synced"; l = heard(rec)) {
        if (l.empty()) return false;
        out.push_back(l);
    }
    return true;
}
