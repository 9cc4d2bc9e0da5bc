#include "record/actions.h"
#include "record/shape.h"

recstate sofar;

namespace {

// A modifier key that is down: whether its key-down has been written (a mouse event or a key
// held across one came while it was down), and whether a key pressed under it took it in.
struct modheld {
    int key;
    bool out = false;
    bool used = false;
};

struct machine {
    const std::vector<rawev>& ev;
    std::vector<action> out;
    std::vector<modheld> mods;
    std::vector<bool> eaten; // releases that a stroke has accounted for
    std::vector<int> downs;  // keys whose key-down has been written
};

// Caps lock toggles, and the function key is a plain key: neither is held as a modifier.
bool modifier(int key) {
    return key == 54 || key == 55 || key == 56 || key == 58 || key == 59 || key == 60 ||
           key == 61 || key == 62;
}

bool shiftkey(int key) {
    return key == 56 || key == 60;
}

bool printable(char32_t c) {
    return c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0) && c < 0x110000 &&
           !(c >= 0xd800 && c < 0xe000);
}

action at(actkind kind, const rawev& e) {
    action a;
    a.kind = kind;
    a.ms = e.ms;
    a.x = e.x;
    a.y = e.y;
    a.button = e.button;
    a.keys = {e.key};
    return a;
}

// Modifiers act on the mouse too: before a mouse event, or a key held across one, the
// modifiers still unwritten go down as keys of their own.
void flushmods(machine& m, const rawev& e) {
    for (modheld& h : m.mods) {
        if (h.out) continue;
        action a = at(akeydown, e);
        a.keys = {h.key};
        m.out.push_back(a);
        h.out = true;
    }
}

bool there(const rawev& e) {
    return sofar.placed && sofar.x == e.x && sofar.y == e.y;
}

void place(machine& m, const rawev& e) {
    if (there(e)) return;
    m.out.push_back(at(amove, e));
    sofar.placed = true;
    sofar.x = e.x;
    sofar.y = e.y;
}

void mouseacts(machine& m, const rawev& e) {
    if (e.kind == rmove) {
        if (!shape.moves || there(e)) return;
        flushmods(m, e);
        return place(m, e);
    }
    if (e.kind == rrelease && e.button > 3) return;
    flushmods(m, e);
    place(m, e);
    if (e.button > 3)
        m.out.push_back(at(awheel, e));
    else
        m.out.push_back(at(e.kind == rpress ? adown : aup, e));
}

// Whether the key pressed at i is let go (or pressed again, by autorepeat) with nothing but
// other keys between; a release found is marked as accounted for.
bool stroke(machine& m, size_t i) {
    for (size_t k = i + 1; k < m.ev.size(); k++) {
        const rawev& e = m.ev[k];
        if (e.kind != rkeydown && e.kind != rkeyup) return false;
        if (e.code != m.ev[i].code) continue;
        if (e.kind == rkeyup) m.eaten[k] = true;
        return true;
    }
    return false;
}

// The character a stroke types under the modifiers held, or 0 when it types none or a
// modifier other than shift makes it a combination.
char32_t typed(machine& m, const rawev& e) {
    bool shift = false;
    for (const modheld& h : m.mods) {
        if (!shiftkey(h.key)) return 0;
        shift = true;
    }
    char32_t c = shift ? e.ch[1] : sofar.caps ? e.ch[2] : e.ch[0];
    return printable(c) ? c : 0;
}

void note(machine& m, const rawev& e, const char* what) {
    action a = at(anote, e);
    for (const char* p = what; *p; p++) a.text += (char32_t)*p;
    m.out.push_back(a);
}

void strike(machine& m, const rawev& e) {
    if (char32_t c = typed(m, e)) {
        action a = at(atype, e);
        a.text = c;
        m.out.push_back(a);
        for (modheld& h : m.mods) h.used = true;
        return;
    }
    if (e.key < 0) return note(m, e, "a key with no name here was pressed");
    action a = at(akey, e);
    a.keys.clear();
    for (modheld& h : m.mods) {
        if (h.out) continue;
        a.keys.push_back(h.key);
        h.used = true;
    }
    a.keys.push_back(e.key);
    m.out.push_back(a);
    if (e.key == 57) sofar.caps = !sofar.caps;
}

void keydown(machine& m, size_t i) {
    const rawev& e = m.ev[i];
    if (modifier(e.key)) {
        for (const modheld& h : m.mods)
            if (h.key == e.key) return;
        m.mods.push_back({e.key});
        return;
    }
    if (stroke(m, i)) return strike(m, e);
    if (e.key < 0) return note(m, e, "a key with no name here was held down");
    flushmods(m, e);
    m.out.push_back(at(akeydown, e));
    m.downs.push_back(e.key);
    if (e.key == 57) sofar.caps = !sofar.caps;
}

void letgo(machine& m, const rawev& e) {
    for (size_t i = 0; i < m.mods.size(); i++) {
        if (m.mods[i].key != e.key) continue;
        modheld h = m.mods[i];
        m.mods.erase(m.mods.begin() + (long)i);
        // A modifier pressed and let go with nothing under it is a key of its own.
        if (h.out || !h.used) m.out.push_back(at(h.out ? akeyup : akey, e));
        return;
    }
    for (size_t i = 0; i < m.downs.size(); i++) {
        if (m.downs[i] != e.key) continue;
        m.downs.erase(m.downs.begin() + (long)i);
        m.out.push_back(at(akeyup, e));
        return;
    }
}

} // namespace

std::vector<action> actions(const std::vector<rawev>& ev) {
    machine m{ev, {}, {}, std::vector<bool>(ev.size()), {}};
    for (size_t i = 0; i < ev.size(); i++) {
        const rawev& e = ev[i];
        if (e.kind == rkeydown)
            keydown(m, i);
        else if (e.kind == rkeyup && !m.eaten[i])
            letgo(m, e);
        else if (e.kind != rkeyup)
            mouseacts(m, e);
    }
    // Modifiers still down when the recording ends are written down as held.
    if (!ev.empty()) flushmods(m, ev.back());
    return m.out;
}
