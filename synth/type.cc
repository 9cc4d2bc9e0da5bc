#include "platform/nap.h"
#include "platform/post.h"
#include "synth/handlers.h"
#include "synth/state.h"
#include "text/base64.h"
#include "text/graphemes.h"
#include "text/utf8.h"

// The platform's key events carry at most this many UTF-16 units of text and silently drop
// the rest, so longer characters go out in pieces of this size.
static const size_t pieceunits = 20;
static const long pace = 4000;

static void stroke(CGKeyCode code, bool isdown, const UniChar* units, size_t n) {
    CGEventRef e = CGEventCreateKeyboardEvent(src, code, isdown);
    if (!e) return;
    if (units) CGEventKeyboardSetUnicodeString(e, n, units);
    post(e);
}

// Key 0 down and up carrying units; the pause follows even when neither event could be made.
static void pair(const UniChar* units, size_t n) {
    stroke(0, true, units, n);
    stroke(0, false, units, n);
    nap(pace);
}

static void character(std::string_view c, std::vector<UniChar>& units) {
    if (c == "\n") {
        stroke(36, true, nullptr, 0);
        stroke(36, false, nullptr, 0);
        return;
    }
    units.clear();
    utf16(c, units);
    const UniChar* u = units.data();
    for (size_t i = 0; i < units.size();) {
        size_t n = units.size() - i < pieceunits ? units.size() - i : pieceunits;
        // A piece must not end between the two halves of a surrogate pair.
        if (i + n < units.size() && u[i + n - 1] >= 0xD800 && u[i + n - 1] <= 0xDBFF) n--;
        pair(u + i, n);
        i += n;
    }
}

void type(const toks& t) {
    std::string bytes;
    if (!unbase64(t[1], bytes) || !utf8ok(bytes)) return;
    std::string_view text = bytes;
    // A byte-order mark that opens the text marks the encoding; it is not part of the text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<UniChar> units;
    utf16(text, units);
    plantext(units.data(), units.size());
    for (size_t i = 0; i < text.size();) {
        size_t end = cluster(text.data(), text.size(), i);
        character(text.substr(i, end - i), units);
        i = end;
    }
}
